import { formatDate, formatMoney } from '../../core/format';
import { Card, PageHeader, StatusBadge } from '../../core/ui';
import { BillTable } from './BillTable';
import type { SalesInvoice } from './types';

/** A saved invoice that is no longer a draft, read-only: number, status, lines and totals. */
export function InvoiceSummary({ invoice }: { invoice: SalesInvoice }) {
  const type = invoice.invoiceType === 'RETAIL' ? 'Retail' : 'Wholesale';
  return (
    <div>
      <PageHeader
        title={invoice.documentNo ?? 'Sales invoice'}
        description={`${type} · ${invoice.customerName} · ${formatDate(invoice.invoiceDate)}`}
        actions={
          <>
            <StatusBadge status={invoice.status} />
            {invoice.status === 'POSTED' && <StatusBadge status={invoice.paymentStatus} />}
          </>
        }
      />
      <div className="flex flex-col gap-4">
        <Card title="Items">
          <BillTable bill={invoice} />
        </Card>
        <p className="text-sm text-slate-700">
          {`Paid ${formatMoney(invoice.amountPaid)} / credited ${formatMoney(invoice.amountCredited)} / due ${formatMoney(invoice.outstanding)}`}
        </p>
      </div>
    </div>
  );
}
