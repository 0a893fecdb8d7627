import type { ReactNode } from 'react';
import { EMPTY_MARK, formatMoney } from '../../../core/format';
import { formatPaise, paiseOf } from '../../../core/money';
import type { CustomerOutstanding } from '../accounts/api';

function Figure({ label, children, large = false }: { label: string; children: ReactNode; large?: boolean }) {
  return (
    <div className="rounded-xl border border-slate-200 bg-white px-4 py-3 shadow-sm">
      <dt className="text-xs font-medium tracking-wide text-slate-500 uppercase">{label}</dt>
      <dd className={large ? 'mt-1 text-2xl font-semibold tabular-nums' : 'mt-1 text-base font-medium tabular-nums'}>{children}</dd>
    </div>
  );
}

/** What the customer owes, how much more credit they have, and money not yet set against bills. */
export function CustomerFigures({ outstanding }: { outstanding: CustomerOutstanding }) {
  const balance = paiseOf(outstanding.balance);
  return (
    <dl className="grid grid-cols-1 gap-3 sm:grid-cols-2 xl:grid-cols-4">
      {balance < 0n ? (
        <Figure label="Advance" large>
          {`Advance ${formatPaise(-balance)} (Cr)`}
        </Figure>
      ) : (
        <Figure label="Balance due" large>
          {formatMoney(outstanding.balance)}
        </Figure>
      )}
      <Figure label="Credit limit">
        {`${formatMoney(outstanding.creditLimit)} · ${outstanding.creditDays ?? EMPTY_MARK} days`}
      </Figure>
      <Figure label="Credit available">{formatMoney(outstanding.creditAvailable)}</Figure>
      <Figure label="Unallocated receipts">{formatMoney(outstanding.unallocatedReceipts)}</Figure>
    </dl>
  );
}
