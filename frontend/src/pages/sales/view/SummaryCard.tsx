import type { ReactNode } from 'react';
import { formatMoney } from '../../../core/format';
import { Card } from '../../../core/ui';
import { numberOf } from '../salesRequest';
import type { SalesInvoice } from '../types';

function Entry({ label, children }: { label: string; children: ReactNode }) {
  return (
    <div className="min-w-0">
      <dt className="text-xs font-medium text-slate-500">{label}</dt>
      <dd className="mt-0.5 text-sm text-ink">{children}</dd>
    </div>
  );
}

const isAbove0 = (value: SalesInvoice['outstanding']) => (numberOf(String(value)) ?? 0) > 0;

/** Who is billed, where the supply is taxed, which store issued it and where the money stands. */
export function SummaryCard({ invoice }: { invoice: SalesInvoice }) {
  const state = `${invoice.customerState ?? ''} (${invoice.customerStateCode ?? ''})`;
  const supply = invoice.isInterstate ? 'inter-state (IGST)' : 'intra-state';
  return (
    <Card>
      <dl className="grid grid-cols-1 gap-4 sm:grid-cols-2 lg:grid-cols-4">
        <Entry label="Bill to">
          <span className="font-medium">{invoice.customerName}</span>
          {invoice.customerGstin && <span className="block text-xs text-slate-500">{`GSTIN ${invoice.customerGstin}`}</span>}
          {invoice.customerPhone && <span className="block text-xs text-slate-500">{invoice.customerPhone}</span>}
        </Entry>
        <Entry label="Place of supply">{`${state} · ${supply}`}</Entry>
        <Entry label="Warehouse">{invoice.warehouseCode}</Entry>
        <Entry label="Paid / credited / due">
          {`${formatMoney(invoice.amountPaid)} / ${formatMoney(invoice.amountCredited)} / `}
          <span className={isAbove0(invoice.outstanding) ? 'font-semibold' : undefined}>{formatMoney(invoice.outstanding)}</span>
        </Entry>
      </dl>
    </Card>
  );
}
