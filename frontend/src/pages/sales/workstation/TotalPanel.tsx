import { memo } from 'react';
import { EMPTY_MARK, formatMoney } from '../../../core/format';
import { formatPaise, MONEY_SCALE, sumUnits } from '../../../core/money';
import type { Decimal, SalesInvoice } from '../types';

export interface TotalPanelProps {
  total: Decimal | null;
  answer: SalesInvoice | undefined;
  itemCount: number;
  updating: boolean;
  /** Why no total can be shown (a quantity the service cannot price); null when there is none. */
  problem: string | null;
}

const gstOf = (answer: SalesInvoice) => sumUnits([answer.cgstAmount, answer.sgstAmount, answer.igstAmount], MONEY_SCALE);

/**
 * The figure the customer is waiting for, large enough to read across the counter. Memoised:
 * it renders when the bill's price or its state changes, not on each key of a scan.
 */
export const TotalPanel = memo(function TotalPanel({ total, answer, itemCount, updating, problem }: TotalPanelProps) {
  // An empty bill is ₹0.00; a bill with lines but no price is never shown as ₹0.00.
  const shown = problem !== null ? EMPTY_MARK : itemCount === 0 ? formatMoney(0) : formatMoney(total);
  return (
    <section aria-label="Total" className="rounded-xl bg-slate-900 px-5 py-4 text-white shadow-sm">
      <p className="text-sm text-slate-300">Total</p>
      <p aria-live="polite" className="text-4xl font-bold tabular-nums">
        {shown}
      </p>
      {problem !== null && <p className="mt-1 text-sm text-amber-300">{problem}</p>}
      {problem === null && answer !== undefined && (
        <p className="mt-1 text-xs text-slate-300">
          {`${itemCount} item(s) · GST ${formatPaise(gstOf(answer))}`}
          {updating && ' · updating…'}
        </p>
      )}
    </section>
  );
});
