import { HandCoins } from 'lucide-react';
import { useState } from 'react';
import { useAuth } from '../../../core/auth';
import { formatDate, formatMoney } from '../../../core/format';
import { Button, DateRangeFilter, ListPage, RegisterSummary, Select, type Column } from '../../../core/ui';
import { useActiveCustomers } from '../../../core/pickers';
import { ReceivePaymentDialog } from '../payment';
import { RECEIPTS_PATH, useReceipts } from '../receipts/api';
import { ReceiptDetailDialog } from './ReceiptDetailDialog';
import { namedFilters, RECEIPT_SHEET, type RegisterTotals } from './registerExport';
import { useRegisterFilters } from './useRegisterFilters';
import { useRegisterExport } from './useRegisterExport';
import { modeText, payerName } from './receiptText';
import { moneyAbove0, unallocatedAmount } from './rules';
import type { Receipt } from './types';

const COLUMNS: Column<Receipt>[] = [
  { key: 'documentNo', header: 'Receipt', render: (row) => <span className="font-semibold">{row.documentNo}</span> },
  { key: 'date', header: 'Date', render: (row) => formatDate(row.receiptDate) },
  { key: 'customer', header: 'Customer', render: payerName },
  { key: 'mode', header: 'Mode', render: modeText },
  { key: 'amount', header: 'Amount', align: 'right', render: (row) => formatMoney(row.amount) },
  { key: 'unallocated', header: 'Unallocated', align: 'right', render: (row) => moneyAbove0(unallocatedAmount(row)) },
];

/** "2 receipts · received ₹30.00 · unallocated ₹5.00" */
export function receiptTotalsText(totals: RegisterTotals | undefined): string {
  if (totals === undefined) return '…';
  const count = `${totals.count} ${totals.count === 1 ? 'receipt' : 'receipts'}`;
  return `${count} · received ${formatMoney(totals.totalAmount)} · unallocated ${formatMoney(totals.unallocated)}`;
}

type OpenDialog = { kind: 'receive' } | { kind: 'detail'; id: string } | null;

/** Payments received from customers and how they settle invoices. */
export function ReceiptsPage() {
  const { can } = useAuth();
  const customers = useActiveCustomers();
  const [customerId, setCustomerId] = useState('');
  const [dialog, setDialog] = useState<OpenDialog>(null);
  // A customer's receipts can run past one answer, so the pager shows when the service pages.
  const { page, setPage, range, setRange, search, setSearch, filters } = useRegisterFilters();
  const receipts = useReceipts(customerId, page, filters);
  const sheet = useRegisterExport(RECEIPTS_PATH, RECEIPT_SHEET);
  const close = () => setDialog(null);
  const totals = (receipts.data as { totals?: RegisterTotals } | undefined)?.totals;
  const customerName = customers.data?.find((customer) => customer.id === customerId)?.name;

  return (
    <ListPage
      title="Receipts"
      description="Payments received from customers and how they settle invoices."
      list={{ query: receipts, setPage, search, setSearch }}
      searchPlaceholder="Search receipt no., customer or reference"
      summary={
        <RegisterSummary
          filters={namedFilters(range, customerName === undefined ? [] : [customerName], search)}
          figures={receiptTotalsText(totals)}
          onExport={() => sheet.run({ ...(customerId !== '' && { customerId }), ...filters })}
          exporting={sheet.exporting}
        />
      }
      columns={COLUMNS}
      rowKey={(row) => row.id}
      filters={
        <>
          <DateRangeFilter value={range} onChange={setRange} />
          <Select
            label="Customer"
            className="w-full max-w-xs"
            value={customerId}
            onChange={(event) => {
              setCustomerId(event.target.value);
              setPage(0);
            }}
          >
            <option value="">All customers</option>
            {(customers.data ?? []).map((customer) => (
              <option key={customer.id} value={customer.id}>
                {customer.name}
              </option>
            ))}
          </Select>
        </>
      }
      actions={
        can('RECEIPT_CREATE') ? (
          <Button onClick={() => setDialog({ kind: 'receive' })}>
            <HandCoins aria-hidden="true" className="size-4" />
            Receive payment
          </Button>
        ) : undefined
      }
      onRowClick={(row) => setDialog({ kind: 'detail', id: row.id })}
      emptyTitle="No receipts"
    >
      {dialog?.kind === 'receive' && <ReceivePaymentDialog onClose={close} />}
      {dialog?.kind === 'detail' && <ReceiptDetailDialog id={dialog.id} onClose={close} />}
    </ListPage>
  );
}
