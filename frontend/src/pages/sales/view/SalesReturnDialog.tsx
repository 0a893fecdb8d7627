import { useState } from 'react';
import { formatDate } from '../../../core/format';
import { formatPaise, formatThousandths } from '../../../core/money';
import { Button, DialogAlert, Input, Modal, Select, useSave } from '../../../core/ui';
import { STOCK_KEY } from '../../../core/pickers';
import { salesInvoiceKeys } from '../invoices/api';
import { receiptKeys } from '../receipts/api';
import { recordSalesReturn, salesReturnKeys } from '../returns/api';
import { PAYMENT_MODES, type PaymentMode, type SalesInvoice } from '../types';
import {
  canRecordReturn,
  emptyReturnLine,
  expectedCredit,
  packsOf,
  packText,
  returnableThousandths,
  returnProblem,
  toSalesReturnRequest,
  type ReturnLineInput,
} from './returnable';

export const RETURN_EXPLANATION =
  'Quantities are in the pack each line was sold in (its base units in small print). Only goods inspected as resaleable and not expired go back into stock; the rest are credited but not restocked.';
export const CREDIT_ESTIMATE_HINT = 'The credit note states the exact figure.';
export const ADJUST_AGAINST_BALANCE = 'Adjust against customer balance';
export const ACCOUNT_REFUND_HINT = 'Credit first settles what is still due on this invoice';
export const WALK_IN_REFUND_HINT = 'Walk-in returns are refunded';

const isPaymentMode = (value: string): value is PaymentMode => (PAYMENT_MODES as readonly string[]).includes(value);

const CELL = 'px-2 py-1.5 align-top';

/** Records goods coming back against a posted invoice, with the credit note the service issues. */
export function SalesReturnDialog({ invoice, onClose }: { invoice: SalesInvoice; onClose: () => void }) {
  const walkIn = invoice.customerId === null;
  const [inputs, setInputs] = useState<ReturnLineInput[]>(() => invoice.items.map(emptyReturnLine));
  const [reason, setReason] = useState('');
  // A walk-in buyer has no balance to credit, so the money goes back, by cash unless chosen otherwise.
  const [refundMode, setRefundMode] = useState<PaymentMode | ''>(walkIn ? 'CASH' : '');
  const record = useSave({
    save: recordSalesReturn,
    invalidate: [salesReturnKeys.all, salesInvoiceKeys.all, STOCK_KEY, receiptKeys.all],
    savedText: 'Sales return and credit note recorded',
    failureIn: 'dialog',
    onSaved: onClose,
  });

  const change = (index: number, patch: Partial<ReturnLineInput>) =>
    setInputs((current) => current.map((input, at) => (at === index ? { ...input, ...patch } : input)));
  const ready = canRecordReturn(reason, invoice.items, inputs, refundMode, walkIn);
  const credit = expectedCredit(invoice.items, inputs);
  const submit = () => void record.run(toSalesReturnRequest(invoice.id, invoice.items, inputs, reason, refundMode));

  return (
    <Modal
      open
      wide
      title={`Sales return against ${invoice.documentNo ?? ''}`}
      onClose={() => {
        if (!record.saving) onClose();
      }}
      footer={
        <>
          <Button variant="secondary" disabled={record.saving} onClick={onClose}>
            Cancel
          </Button>
          <Button loading={record.saving} disabled={!ready} onClick={submit}>
            Record return
          </Button>
        </>
      }
    >
      <DialogAlert message={record.failure} />
      <div className="flex flex-col gap-4">
        <p className="text-sm text-slate-700">{RETURN_EXPLANATION}</p>
        <div className="overflow-x-auto">
          <table className="w-full text-sm">
            <thead className="text-left text-xs text-slate-500">
              <tr>
                <th className={CELL}>Product</th>
                <th className={CELL}>Batch</th>
                <th className={`${CELL} text-right`}>Returnable</th>
                <th className={CELL}>Return qty</th>
                <th className={CELL}>Resaleable</th>
                <th className={CELL}>Inspection note</th>
              </tr>
            </thead>
            <tbody>
              {invoice.items.map((line, index) => {
                const returnable = returnableThousandths(line);
                const closed = returnable <= 0n;
                const input = inputs[index] ?? emptyReturnLine();
                const row = index + 1;
                const problem = returnProblem(line, input.quantity);
                const problemId = `return-problem-${row}`;
                return (
                  <tr key={line.id ?? index} className="border-t border-slate-100">
                    <td className={CELL}>{line.productName}</td>
                    <td className={CELL}>
                      {line.batchNo ?? '—'}
                      <span className="block text-xs text-slate-500">{formatDate(line.expiryDate)}</span>
                    </td>
                    <td className={`${CELL} text-right tabular-nums`} aria-label={`Returnable, row ${row}`}>
                      {packText(line, packsOf(line, returnable))}
                      <span className="block text-xs text-slate-500">{`${formatThousandths(returnable)} base units`}</span>
                    </td>
                    <td className={CELL}>
                      <input
                        aria-label={`Return qty, row ${row}`}
                        inputMode="decimal"
                        disabled={closed}
                        value={input.quantity}
                        aria-invalid={problem !== null || undefined}
                        aria-describedby={problem !== null ? problemId : undefined}
                        onChange={(event) => change(index, { quantity: event.target.value })}
                        className={`h-9 w-24 rounded-lg border px-2 text-sm disabled:bg-slate-50 ${problem !== null ? 'border-red-500' : 'border-slate-300'}`}
                      />
                      {problem !== null && (
                        <p id={problemId} role="alert" className="mt-1 text-xs text-red-600">
                          {problem}
                        </p>
                      )}
                    </td>
                    <td className={CELL}>
                      <input
                        type="checkbox"
                        aria-label={`Resaleable, row ${row}`}
                        disabled={closed}
                        checked={input.resaleable}
                        onChange={(event) => change(index, { resaleable: event.target.checked })}
                        className="size-4 accent-brand-500"
                      />
                    </td>
                    <td className={CELL}>
                      <input
                        aria-label={`Inspection note, row ${row}`}
                        disabled={closed}
                        value={input.inspectionNote}
                        onChange={(event) => change(index, { inspectionNote: event.target.value })}
                        className="h-9 w-full min-w-32 rounded-lg border border-slate-300 px-2 text-sm disabled:bg-slate-50"
                      />
                    </td>
                  </tr>
                );
              })}
            </tbody>
          </table>
        </div>
        <p className="text-sm text-slate-700" aria-live="polite">
          <span className="font-medium">{`Credit about ${formatPaise(credit)}`}</span>
          <span className="ml-1 text-xs text-slate-500">{CREDIT_ESTIMATE_HINT}</span>
        </p>
        <div className="grid grid-cols-1 gap-4 sm:grid-cols-2">
          <Input
            label="Reason"
            required
            placeholder="Near expiry, damaged, wrong item…"
            value={reason}
            onChange={(event) => setReason(event.target.value)}
          />
          <Select
            label="Refund"
            value={refundMode}
            hint={walkIn ? WALK_IN_REFUND_HINT : ACCOUNT_REFUND_HINT}
            onChange={(event) => {
              const value = event.target.value;
              setRefundMode(isPaymentMode(value) ? value : '');
            }}
          >
            {!walkIn && <option value="">{ADJUST_AGAINST_BALANCE}</option>}
            {PAYMENT_MODES.map((mode) => (
              <option key={mode} value={mode}>{`Refund remainder by ${mode}`}</option>
            ))}
          </Select>
        </div>
      </div>
    </Modal>
  );
}
