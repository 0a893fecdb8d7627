import { formatMoney } from '../../../core/format';
import { addMoney } from '../salesRequest';
import type { SalesInvoice } from '../types';

export interface TotalPanelProps {
  total: number | null;
  answer: SalesInvoice | undefined;
  itemCount: number;
  updating: boolean;
}

const gstOf = (answer: SalesInvoice) => addMoney([answer.cgstAmount, answer.sgstAmount, answer.igstAmount]);

/** The figure the customer is waiting for, large enough to read across the counter. */
export function TotalPanel({ total, answer, itemCount, updating }: TotalPanelProps) {
  return (
    <section aria-label="Total" className="rounded-xl bg-slate-900 px-5 py-4 text-white shadow-sm">
      <p className="text-sm text-slate-300">Total</p>
      <p aria-live="polite" className="text-4xl font-bold tabular-nums">
        {formatMoney(total ?? 0)}
      </p>
      {answer !== undefined && (
        <p className="mt-1 text-xs text-slate-300">
          {`${itemCount} item(s) · GST ${formatMoney(gstOf(answer))}`}
          {updating && ' · updating…'}
        </p>
      )}
    </section>
  );
}
