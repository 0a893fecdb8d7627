import type { KeyboardEvent, Ref } from 'react';
import { Button, Card, Input, Select } from '../../../core/ui';
import { CustomerPicker } from '../../../core/pickers';
import { REFERENCE_PLACEHOLDER } from '../PaymentCard';
import { PrescriberFields } from '../PrescriberFields';
import type { EditorHeader } from '../salesRequest';
import { PAYMENT_MODES, type Decimal, type PaymentMode } from '../types';
import { cashShortfall, changeDue, formatPaise } from '../../../core/money';
import { isCashShort, type CounterPayment } from './payment';

export const NO_POST_RIGHTS = 'You need posting rights to complete bills.';

export interface PaymentPanelProps {
  header: EditorHeader;
  payment: CounterPayment;
  total: Decimal | null;
  canPost: boolean;
  postable: boolean;
  posting: boolean;
  hasLastBill: boolean;
  hasLines: boolean;
  /** A line sells a Schedule H1 or X drug: a retail bill asks for the prescriber. */
  asksPrescriber?: boolean;
  customerNameRef: Ref<HTMLInputElement>;
  customerSelectRef: Ref<HTMLInputElement>;
  amountRef: Ref<HTMLInputElement>;
  onHeader: (change: Partial<EditorHeader>) => void;
  onPayment: (change: Partial<CounterPayment>) => void;
  onPost: () => void;
  onLastBill: () => void;
  onClear: () => void;
  /** The service's messages from the last refused post, by request field. */
  fieldErrors: Readonly<Record<string, string>>;
}


/** Change to hand back, or what is still missing, on a counter cash sale. */
function CashLine({ payment, total }: { payment: CounterPayment; total: Decimal }) {
  if (isCashShort('RETAIL', payment, total)) {
    return (
      <p className="text-2xl font-bold text-red-600 tabular-nums">{`Short by ${formatPaise(cashShortfall(payment.received, total))}`}</p>
    );
  }
  return <p className="text-2xl font-bold text-green-700 tabular-nums">{`Change ${formatPaise(changeDue(payment.received, total))}`}</p>;
}

/** Who pays, how, and how much: then post, reprint or start over. */
export function PaymentPanel({
  header,
  payment,
  total,
  canPost,
  postable,
  posting,
  hasLastBill,
  hasLines,
  asksPrescriber = false,
  customerNameRef,
  customerSelectRef,
  amountRef,
  onHeader,
  onPayment,
  onPost,
  onLastBill,
  onClear,
  fieldErrors,
}: PaymentPanelProps) {
  const retail = header.invoiceType === 'RETAIL';
  const showCash = retail && payment.mode === 'CASH' && payment.received.trim() !== '' && total !== null;
  const onAmountKey = (event: KeyboardEvent<HTMLInputElement>) => {
    // Ctrl+Enter is the window's own post key; plain Enter posts from here.
    if (event.key !== 'Enter' || event.ctrlKey) return;
    event.preventDefault();
    if (postable) onPost();
  };
  return (
    <Card title="Payment">
      <div className="flex flex-col gap-3">
        {retail ? (
          <div className="grid grid-cols-2 gap-3">
            <Input
              ref={customerNameRef}
              label="Customer name (F3)"
              placeholder="Cash customer"
              autoComplete="off"
              value={header.customerName}
              error={fieldErrors.customerName}
              onChange={(event) => onHeader({ customerName: event.target.value })}
            />
            <Input
              label="Phone"
              type="tel"
              inputMode="tel"
              autoComplete="off"
              value={header.customerPhone}
              error={fieldErrors.customerPhone}
              onChange={(event) => onHeader({ customerPhone: event.target.value })}
            />
          </div>
        ) : (
          <CustomerPicker
            label="Customer (F3)"
            required
            value={header.customerId}
            onChange={(customer) => onHeader({ customerId: customer?.id ?? '' })}
            inputRef={customerSelectRef}
            error={fieldErrors.customerId}
          />
        )}
        {retail && asksPrescriber && <PrescriberFields header={header} onChange={onHeader} />}
        <Select label="Payment mode" value={payment.mode} onChange={(event) => onPayment({ mode: event.target.value as PaymentMode })}>
          {PAYMENT_MODES.map((mode) => (
            <option key={mode} value={mode}>
              {mode}
            </option>
          ))}
        </Select>
        <Input
          ref={amountRef}
          label={retail ? 'Amount received (F4)' : 'Paid now (F4, rest on credit)'}
          inputMode="decimal"
          autoComplete="off"
          value={payment.received}
          onChange={(event) => onPayment({ received: event.target.value })}
          onKeyDown={onAmountKey}
          controlClassName="text-right text-lg tabular-nums"
        />
        {payment.mode !== 'CASH' && (
          <Input
            label="Reference"
            autoComplete="off"
            placeholder={REFERENCE_PLACEHOLDER}
            value={payment.reference}
            onChange={(event) => onPayment({ reference: event.target.value })}
          />
        )}
        {showCash && <CashLine payment={payment} total={total} />}
        {canPost ? (
          <Button className="h-12 text-base" loading={posting} disabled={!postable} onClick={onPost}>
            Post bill (F8)
          </Button>
        ) : (
          <p className="text-sm text-slate-600">{NO_POST_RIGHTS}</p>
        )}
        <div className="grid grid-cols-2 gap-2">
          <Button variant="secondary" disabled={!hasLastBill} onClick={onLastBill}>
            Last bill (F9)
          </Button>
          <Button variant="secondary" disabled={!hasLines} onClick={onClear}>
            Clear (F10)
          </Button>
        </div>
      </div>
    </Card>
  );
}
