import type { ReactNode } from 'react';
import { formatDate, formatDeduction, formatMoney, formatQuantity } from '../../../core/format';
import { MONEY_SCALE, formatPaise, sumUnits } from '../../../core/money';
import { DataTable, type Column } from '../../../core/ui';
import { isAboveZero } from '../../../core/money';
import type { PurchaseInvoice, PurchaseInvoiceLine } from '../types';

/** The line's CGST, SGST, IGST and cess added, in exact paise. */
export const lineGst = (line: PurchaseInvoiceLine): string =>
  formatPaise(sumUnits([line.cgstAmount, line.sgstAmount, line.igstAmount, line.cessAmount], MONEY_SCALE));

const COLUMNS: Column<PurchaseInvoiceLine>[] = [
  {
    key: 'product',
    header: 'Product',
    render: (line) => (
      <span>
        <span className="font-medium text-ink">{line.productName}</span>
        {line.packingLabel && <span className="block text-xs text-slate-500">{line.packingLabel}</span>}
      </span>
    ),
  },
  { key: 'batch', header: 'Batch', render: (line) => line.batchNo },
  { key: 'expiry', header: 'Expiry', render: (line) => formatDate(line.expiryDate) },
  {
    key: 'quantity',
    header: 'Qty + free',
    align: 'right',
    render: (line) =>
      isAboveZero(line.freeQuantity)
        ? `${formatQuantity(line.quantity)} + ${formatQuantity(line.freeQuantity)}`
        : formatQuantity(line.quantity),
  },
  {
    key: 'rate',
    header: 'Rate',
    align: 'right',
    render: (line) => (
      <>
        {formatMoney(line.rate)}
        {isAboveZero(line.discountPct) && <span className="text-xs text-slate-500">{` −${formatQuantity(line.discountPct)}%`}</span>}
      </>
    ),
  },
  { key: 'taxable', header: 'Taxable', align: 'right', render: (line) => formatMoney(line.taxableAmount) },
  { key: 'gst', header: 'GST', align: 'right', render: lineGst },
  { key: 'total', header: 'Total', align: 'right', render: (line) => formatMoney(line.lineTotal) },
  {
    key: 'returned',
    header: 'Returned',
    align: 'right',
    render: (line) => `${formatQuantity(line.returnedBaseQuantity ?? 0)} / ${formatQuantity(line.baseQuantity)}`,
  },
];

function Total({ label, children, strong = false }: { label: string; children: ReactNode; strong?: boolean }) {
  return (
    <div className={strong ? 'flex justify-between gap-6 font-semibold text-ink' : 'flex justify-between gap-6'}>
      <dt>{label}</dt>
      <dd className="tabular-nums">{children}</dd>
    </div>
  );
}

/** What the service computed for the stored invoice: its lines, then the totals. */
export function InvoiceFigures({ invoice, items }: { invoice: PurchaseInvoice; items: PurchaseInvoiceLine[] }) {
  return (
    <div className="flex flex-col gap-4">
      <DataTable columns={COLUMNS} data={items} rowKey={(line) => line.id} emptyTitle="No lines saved yet" />
      <dl aria-label="Invoice totals" className="ml-auto flex w-full max-w-xs flex-col gap-1 text-sm text-slate-700">
        <Total label="Gross">{formatMoney(invoice.grossAmount)}</Total>
        <Total label="Discount">{formatDeduction(invoice.discountAmount)}</Total>
        <Total label="Taxable">{formatMoney(invoice.taxableAmount)}</Total>
        {invoice.isInterstate ? (
          <Total label="IGST">{formatMoney(invoice.igstAmount)}</Total>
        ) : (
          <>
            <Total label="CGST">{formatMoney(invoice.cgstAmount)}</Total>
            <Total label="SGST">{formatMoney(invoice.sgstAmount)}</Total>
          </>
        )}
        {isAboveZero(invoice.cessAmount) && <Total label="Cess">{formatMoney(invoice.cessAmount)}</Total>}
        <Total label="Round off">{formatMoney(invoice.roundOff)}</Total>
        <Total label="Total" strong>
          {formatMoney(invoice.totalAmount)}
        </Total>
        {invoice.grnNo && <Total label="GRN">{invoice.grnNo}</Total>}
      </dl>
    </div>
  );
}
