import { formatThousandths, thousandthsOf } from '../../core/money';
import type { ReactNode } from 'react';
import { formatDate, formatDeduction, formatMoney, formatQuantity } from '../../core/format';
import { Badge, DataTable, type Column } from '../../core/ui';
import { addMoney, numberOf } from './salesRequest';
import type { Decimal, InvoiceLine, SalesInvoice } from './types';
import { packsOf, packText } from './view/returnable';

/** The fields of an invoice (or a preview) the bill table reads. */
export type PricedBill = Pick<
  SalesInvoice,
  | 'items'
  | 'isInterstate'
  | 'grossAmount'
  | 'discountAmount'
  | 'taxableAmount'
  | 'cgstAmount'
  | 'sgstAmount'
  | 'igstAmount'
  | 'cessAmount'
  | 'roundOff'
  | 'totalAmount'
  | 'pricesIncludeTax'
>;

interface Row {
  line: InvoiceLine;
  index: number;
}

const amount = (value: Decimal | null | undefined) => numberOf(value === null || value === undefined ? '' : String(value));
const isAbove0 = (value: Decimal | null | undefined) => (amount(value) ?? 0) > 0;

/** The line's tax as the service gave it, else its four taxes added. */
export function lineTax(line: InvoiceLine): number {
  if (line.taxAmount !== undefined && line.taxAmount !== null) return amount(line.taxAmount) ?? 0;
  return addMoney([line.cgstAmount, line.sgstAmount, line.igstAmount, line.cessAmount].map((value) => value ?? null));
}

const soldBaseThousandths = (line: InvoiceLine) => thousandthsOf(line.baseQuantity) + thousandthsOf(line.freeBaseQuantity);

/** "10 / 12 Strip" above "100 / 120 base units": returns counted in the pack the line was sold in. */
function ReturnedCell({ line }: { line: InvoiceLine }) {
  const returned = thousandthsOf(line.returnedBaseQuantity);
  const sold = soldBaseThousandths(line);
  return (
    <>
      {`${formatThousandths(packsOf(line, returned))} / ${packText(line, packsOf(line, sold))}`}
      <span className="block text-xs text-slate-500">{`${formatThousandths(returned)} / ${formatThousandths(sold)} base units`}</span>
    </>
  );
}

const hasReturns = (items: InvoiceLine[]) =>
  items.some((line) => line.returnedBaseQuantity !== undefined && line.returnedBaseQuantity !== null);

function columns(withReturns: boolean): Column<Row>[] {
  const list: Column<Row>[] = [
    {
      key: 'product',
      header: 'Product',
      render: ({ line }) => (
        <div className="min-w-0">
          <span className="font-medium text-ink">{line.productName}</span>
          {line.packingLabel && <span className="block text-xs text-slate-500">{line.packingLabel}</span>}
          {line.schemeId && (
            <Badge tone="green" className="mt-0.5">
              scheme
            </Badge>
          )}
        </div>
      ),
    },
    { key: 'batch', header: 'Batch', render: ({ line }) => line.batchNo ?? '—' },
    { key: 'expiry', header: 'Expiry', render: ({ line }) => formatDate(line.expiryDate) },
    { key: 'mrp', header: 'MRP', align: 'right', render: ({ line }) => formatMoney(line.mrp) },
    {
      key: 'quantity',
      header: 'Qty + free',
      align: 'right',
      render: ({ line }) =>
        isAbove0(line.freeQuantity)
          ? `${formatQuantity(line.quantity)} + ${formatQuantity(line.freeQuantity)}`
          : formatQuantity(line.quantity),
    },
    {
      key: 'rate',
      header: 'Rate',
      align: 'right',
      render: ({ line }) => (
        <>
          {formatMoney(line.rate)}
          {isAbove0(line.discountPct) && (
            <span className="text-xs text-slate-500">{` −${formatQuantity(line.discountPct)}%`}</span>
          )}
        </>
      ),
    },
    { key: 'taxable', header: 'Taxable', align: 'right', render: ({ line }) => formatMoney(line.taxableAmount) },
    { key: 'gst', header: 'GST', align: 'right', render: ({ line }) => formatMoney(lineTax(line)) },
    { key: 'total', header: 'Total', align: 'right', render: ({ line }) => formatMoney(line.lineTotal) },
  ];
  if (withReturns) {
    list.push({
      key: 'returned',
      header: 'Returned',
      align: 'right',
      render: ({ line }) => <ReturnedCell line={line} />,
    });
  }
  return list;
}

function SummaryRow({ label, children, strong }: { label: string; children: ReactNode; strong?: boolean }) {
  return (
    <div className={strong ? 'flex justify-between gap-6 font-semibold text-ink' : 'flex justify-between gap-6'}>
      <dt>{label}</dt>
      <dd className="tabular-nums">{children}</dd>
    </div>
  );
}

/** A priced bill: its lines as the service split them, then the totals. */
export function BillTable({ bill }: { bill: PricedBill }) {
  const rows = bill.items.map((line, index) => ({ line, index }));
  return (
    <div className="flex flex-col gap-4">
      <DataTable columns={columns(hasReturns(bill.items))} data={rows} rowKey={(row) => row.line.id ?? row.index} cardsWhenNarrow />
      <dl aria-label="Bill summary" className="ml-auto flex w-full max-w-xs flex-col gap-1 text-sm text-slate-700">
        <SummaryRow label="Gross">{formatMoney(bill.grossAmount)}</SummaryRow>
        <SummaryRow label="Discount">{formatDeduction(bill.discountAmount)}</SummaryRow>
        <SummaryRow label="Taxable">{formatMoney(bill.taxableAmount)}</SummaryRow>
        {bill.isInterstate ? (
          <SummaryRow label="IGST">{formatMoney(bill.igstAmount)}</SummaryRow>
        ) : (
          <>
            <SummaryRow label="CGST">{formatMoney(bill.cgstAmount)}</SummaryRow>
            <SummaryRow label="SGST">{formatMoney(bill.sgstAmount)}</SummaryRow>
          </>
        )}
        {isAbove0(bill.cessAmount) && <SummaryRow label="Cess">{formatMoney(bill.cessAmount)}</SummaryRow>}
        <SummaryRow label="Round off">{formatMoney(bill.roundOff)}</SummaryRow>
        <SummaryRow label="Total" strong>
          {formatMoney(bill.totalAmount)}
        </SummaryRow>
        {bill.pricesIncludeTax && <p className="text-right text-xs text-slate-500">Prices include GST</p>}
      </dl>
    </div>
  );
}
