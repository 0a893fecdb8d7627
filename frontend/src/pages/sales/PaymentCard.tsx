import { MONEY_SCALE, paiseOf, unitsToText } from '../../core/money';
import { formatMoney } from '../../core/format';
import { Button, Card, Input, Select } from '../../core/ui';
import { compareMoney, newPaymentRow, paidAmount, type PaymentRow } from './salesRequest';
import { PAYMENT_MODES, type PaymentMode } from './types';

export const REFERENCE_PLACEHOLDER = 'UTR / card / cheque no.';
export const OVERPAID_TEXT = 'More than the bill total';
export const WALK_IN_TEXT = 'Walk-in customers pay the full amount';

export interface PaymentCardProps {
  retail: boolean;
  payments: PaymentRow[];
  /** The bill total; null while there is none. */
  total: number | null;
  onChange: (payments: PaymentRow[]) => void;
}

/** The payment rows "Paid in full" leaves: the first row carrying the whole total. */
export function paidInFull(payments: PaymentRow[], total: number): PaymentRow[] {
  const first = payments[0] ?? newPaymentRow();
  return [{ ...first, amount: unitsToText(paiseOf(total), MONEY_SCALE) }];
}

function PaidLine({ retail, paid, total }: { retail: boolean; paid: number; total: number }) {
  const comparison = compareMoney(paid, total);
  return (
    <p className="text-sm text-slate-700" aria-live="polite">
      {`Paid ${formatMoney(paid)} of ${formatMoney(total)}`}
      {comparison > 0 && <span className="ml-2 font-medium text-red-600">{OVERPAID_TEXT}</span>}
      {comparison < 0 && retail && <span className="ml-2 font-medium text-amber-700">{WALK_IN_TEXT}</span>}
      {comparison < 0 && !retail && <span className="ml-1">{`· ${formatMoney(unitsToText(paiseOf(total) - paiseOf(paid), MONEY_SCALE))} goes on credit`}</span>}
    </p>
  );
}

/** Money taken with the bill: required in full at the counter, optional on a credit sale. */
export function PaymentCard({ retail, payments, total, onChange }: PaymentCardProps) {
  const update = (index: number, change: Partial<PaymentRow>) =>
    onChange(payments.map((row, at) => (at === index ? { ...row, ...change } : row)));
  return (
    <Card
      title={retail ? 'Payment (required)' : 'Payment received now (optional)'}
      actions={
        <>
          <Button variant="secondary" size="sm" disabled={total === null} onClick={() => total !== null && onChange(paidInFull(payments, total))}>
            Paid in full
          </Button>
          <Button variant="secondary" size="sm" onClick={() => onChange([...payments, newPaymentRow('UPI')])}>
            Split payment
          </Button>
        </>
      }
    >
      <div className="flex flex-col gap-3">
        {payments.map((row, index) => (
          <div key={index} className="grid items-end gap-3 sm:grid-cols-[10rem_10rem_1fr_auto]">
            <Select label="Mode" value={row.mode} onChange={(event) => update(index, { mode: event.target.value as PaymentMode })}>
              {PAYMENT_MODES.map((mode) => (
                <option key={mode} value={mode}>
                  {mode}
                </option>
              ))}
            </Select>
            <Input
              label="Amount (₹)"
              inputMode="decimal"
              autoComplete="off"
              value={row.amount}
              onChange={(event) => update(index, { amount: event.target.value })}
              controlClassName="text-right tabular-nums"
            />
            <Input
              label="Reference"
              autoComplete="off"
              placeholder={row.mode === 'CASH' ? undefined : REFERENCE_PLACEHOLDER}
              value={row.referenceNo}
              onChange={(event) => update(index, { referenceNo: event.target.value })}
            />
            {payments.length > 1 && (
              <Button variant="ghost" size="md" onClick={() => onChange(payments.filter((_, at) => at !== index))}>
                Remove payment
              </Button>
            )}
          </div>
        ))}
        {total !== null && <PaidLine retail={retail} paid={paidAmount(payments)} total={total} />}
      </div>
    </Card>
  );
}
