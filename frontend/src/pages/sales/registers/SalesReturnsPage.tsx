import { useState } from 'react';
import { formatDate, formatMoney } from '../../../core/format';
import { Card, DataTable, PageHeader, type Column } from '../../../core/ui';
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
    <>
      <PageHeader
        title="Sales returns"
        description="Goods returned by customers and their credit notes. Record a return from the posted sales invoice."
      />
      <Card>
        <DataTable
          columns={COLUMNS}
          data={returns.data}
          rowKey={(row) => row.id}
          isLoading={returns.isPending}
          error={returns.error}
          onRetry={() => void returns.refetch()}
          onPage={setPage}
          onRowClick={(row) => setOpenId(row.id)}
          emptyTitle="No sales returns"
        />
      </Card>
      {openId !== null && <SalesReturnDetailDialog id={openId} onClose={() => setOpenId(null)} />}
    </>
  );
}
