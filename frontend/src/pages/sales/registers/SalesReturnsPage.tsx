import { useState } from 'react';
import { formatDate, formatMoney } from '../../../core/format';
import { DateRangeFilter, ListPage, RegisterSummary, type Column } from '../../../core/ui';
import { SALES_RETURNS_PATH, useSalesReturns } from '../returns/api';
import { namedFilters, RETURN_SHEET, type RegisterTotals } from './registerExport';
import { useRegisterFilters } from './useRegisterFilters';
import { useRegisterExport } from './useRegisterExport';
import { moneyAbove0 } from './rules';
import { SalesReturnDetailDialog } from './SalesReturnDetailDialog';
import type { SalesReturn } from './types';

const COLUMNS: Column<SalesReturn>[] = [
  {
    key: 'documentNo',
    header: 'Return / credit note',
    render: (row) => <span className="font-semibold">{`${row.documentNo} · ${row.creditNoteNo}`}</span>,
  },
  { key: 'date', header: 'Date', render: (row) => formatDate(row.returnDate) },
  { key: 'invoice', header: 'Invoice', render: (row) => row.invoiceNo },
  { key: 'customer', header: 'Customer', render: (row) => row.customerName },
  { key: 'reason', header: 'Reason', render: (row) => row.reason },
  { key: 'total', header: 'Credit', align: 'right', render: (row) => formatMoney(row.totalAmount) },
  { key: 'refund', header: 'Refunded', align: 'right', render: (row) => moneyAbove0(row.refundAmount) },
];

/** "1 return · credit ₹53.00" */
export function returnTotalsText(totals: RegisterTotals | undefined): string {
  if (totals === undefined) return '…';
  return `${totals.count} ${totals.count === 1 ? 'return' : 'returns'} · credit ${formatMoney(totals.totalAmount)}`;
}

/** Goods returned by customers and their credit notes; returns are recorded from the invoice. */
export function SalesReturnsPage() {
  const [openId, setOpenId] = useState<string | null>(null);
  const { page, setPage, range, setRange, search, setSearch, filters } = useRegisterFilters();
  const returns = useSalesReturns(page, filters);
  const sheet = useRegisterExport(SALES_RETURNS_PATH, RETURN_SHEET);
  const totals = (returns.data as { totals?: RegisterTotals } | undefined)?.totals;

  return (
    <ListPage
      title="Sales returns"
      description="Goods returned by customers and their credit notes. Record a return from the posted sales invoice."
      list={{ query: returns, setPage, search, setSearch }}
      searchPlaceholder="Search return, credit note, invoice or customer"
      filters={
        <DateRangeFilter value={range} onChange={setRange} />
      }
      summary={
        <RegisterSummary
          filters={namedFilters(range, [], search)}
          figures={returnTotalsText(totals)}
          onExport={() => sheet.run(filters)}
          exporting={sheet.exporting}
        />
      }
      columns={COLUMNS}
      rowKey={(row) => row.id}
      onRowClick={(row) => setOpenId(row.id)}
      emptyTitle="No sales returns"
    >
      {openId !== null && <SalesReturnDetailDialog id={openId} onClose={() => setOpenId(null)} />}
    </ListPage>
  );
}
