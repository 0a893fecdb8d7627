import { useState } from 'react';
import { formatDate, formatMoney } from '../../../core/format';
import { ListPage, type Column } from '../../../core/ui';
import { useSalesReturns } from '../returns/api';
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

/** Goods returned by customers and their credit notes; returns are recorded from the invoice. */
export function SalesReturnsPage() {
  const [page, setPage] = useState(0);
  const [openId, setOpenId] = useState<string | null>(null);
  const returns = useSalesReturns(page);

  return (
    <ListPage
      title="Sales returns"
      description="Goods returned by customers and their credit notes. Record a return from the posted sales invoice."
      list={{ query: returns, setPage }}
      columns={COLUMNS}
      rowKey={(row) => row.id}
      onRowClick={(row) => setOpenId(row.id)}
      emptyTitle="No sales returns"
    >
      {openId !== null && <SalesReturnDetailDialog id={openId} onClose={() => setOpenId(null)} />}
    </ListPage>
  );
}
