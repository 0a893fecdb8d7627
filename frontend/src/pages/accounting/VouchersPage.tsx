import { Plus } from 'lucide-react';
import { useState } from 'react';
import { useAuth } from '../../core/auth';
import { formatDate, formatMoney, today } from '../../core/format';
import { formatPaise, paiseOf } from '../../core/money';
import { Badge, Button, Card, DataTable, FilterSelect, Input, PageHeader, StatusBadge, type Column } from '../../core/ui';
import { useDayBook } from './api';
import { codeLabel, VOUCHER_TYPES } from './labels';
import { ManualVoucherDialog } from './ManualVoucherDialog';
import type { DayBookRow } from './types';
import { VoucherDialog } from './VoucherDialog';

const COLUMNS: Column<DayBookRow>[] = [
  { key: 'date', header: 'Date', render: (row) => formatDate(row.voucherDate) },
  { key: 'voucher', header: 'Voucher', render: (row) => <span className="font-semibold">{row.voucherNo}</span> },
  {
    key: 'type',
    header: 'Type',
    render: (row) => <Badge tone={row.sourceType === null ? 'blue' : 'slate'}>{codeLabel(row.voucherType)}</Badge>,
  },
  { key: 'narration', header: 'Narration', render: (row) => <span className="text-slate-500">{row.narration}</span> },
  { key: 'amount', header: 'Amount', align: 'right', render: (row) => formatMoney(row.totalAmount) },
  { key: 'status', header: '', render: (row) => (row.status === 'REVERSED' ? <StatusBadge status="REVERSED" /> : null) },
];

const TYPE_OPTIONS = [{ value: '', label: 'All' }, ...VOUCHER_TYPES.map((type) => ({ value: type, label: codeLabel(type) }))];

type Open = { kind: 'manual' } | { kind: 'voucher'; id: string } | null;

/** The day book: every voucher of a period, from documents and manual entries. */
export function VouchersPage() {
  const { can } = useAuth();
  const [from, setFrom] = useState(today());
  const [to, setTo] = useState(today());
  const [type, setType] = useState('');
  const [open, setOpen] = useState<Open>(null);
  const dayBook = useDayBook(from, to, type);
  const rows = dayBook.data ?? [];
  const sum = rows.reduce((total, row) => total + paiseOf(row.totalAmount), 0n);

  return (
    <div className="flex flex-col gap-4">
      <PageHeader
        title="Day book"
        description="Every voucher posted, from documents and manual entries. Posted vouchers are never edited; mistakes are reversed."
        actions={
          can('ACCOUNTING_POST') ? (
            <Button onClick={() => setOpen({ kind: 'manual' })}>
              <Plus aria-hidden="true" className="size-4" />
              Manual voucher
            </Button>
          ) : undefined
        }
      />
      <Card>
        <div className="mb-3 flex flex-wrap items-end gap-3">
          <Input label="From" type="date" value={from} onChange={(event) => setFrom(event.target.value)} />
          <Input label="To" type="date" value={to} onChange={(event) => setTo(event.target.value)} />
          <FilterSelect label="Type" options={TYPE_OPTIONS} value={type} onChange={setType} />
          <p className="ml-auto text-sm text-slate-600 tabular-nums">{`${rows.length} vouchers · ${formatPaise(sum)}`}</p>
        </div>
        <DataTable
          columns={COLUMNS}
          data={dayBook.data}
          rowKey={(row) => row.id}
          isLoading={dayBook.isPending}
          error={dayBook.error}
          onRetry={() => void dayBook.refetch()}
          onRowClick={(row) => setOpen({ kind: 'voucher', id: row.id })}
          emptyTitle="No vouchers in this period"
        />
      </Card>
      {open?.kind === 'manual' && <ManualVoucherDialog onClose={() => setOpen(null)} />}
      {open?.kind === 'voucher' && (
        <VoucherDialog
          voucherId={open.id}
          onClose={() => setOpen(null)}
          onOpenVoucher={(id) => setOpen({ kind: 'voucher', id })}
        />
      )}
    </div>
  );
}
