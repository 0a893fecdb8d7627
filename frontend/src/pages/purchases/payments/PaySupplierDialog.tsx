import { useState } from 'react';
import { formatDate, formatMoney } from '../../../core/format';
import { Button, Input, LoadingState, Modal, Select, useSave } from '../../../core/ui';
import { purchaseInvoiceKeys } from '../invoices/api';
import { SupplierSelect } from '../SupplierSelect';
import { PAYMENT_MODES, type LedgerAccount, type OutstandingPurchaseInvoice, type PaymentMode } from '../types';
import {
  allocationsExceed,
  canRecordPayment,
  toPaymentRequest,
  type Allocations,
  type PaymentInput,
  type PaymentRequest,
} from './allocation';
import { recordSupplierPayment, supplierPaymentKeys, useLedgerAccounts, useOutstandingInvoices } from './api';

export const EXCEEDS_TEXT = 'Allocations exceed the payment amount.';
export const NOTHING_OUTSTANDING = 'Nothing outstanding; the payment is held as an advance.';
export const PAID_FROM_HINT = 'Blank: cash for CASH, the default bank otherwise';

const isPaymentMode = (value: string): value is PaymentMode => (PAYMENT_MODES as readonly string[]).includes(value);

/** The accounts money can leave from: active cash and bank accounts. */
const payingAccounts = (accounts: readonly LedgerAccount[]) =>
  accounts.filter((account) => account.status === 'ACTIVE' && (account.accountGroup === 'CASH' || account.accountGroup === 'BANK'));

function OutstandingTable({
  invoices,
  allocations,
  onAllocate,
}: {
  invoices: OutstandingPurchaseInvoice[];
  allocations: Allocations;
  onAllocate: (invoiceId: string, amount: string) => void;
}) {
  if (invoices.length === 0) return <p className="text-sm text-slate-500">{NOTHING_OUTSTANDING}</p>;
  return (
    <table className="w-full text-sm">
      <tbody>
        {invoices.map((invoice) => (
          <tr key={invoice.id} className="border-t border-slate-100 first:border-0">
            <td className="px-2 py-1.5">
              {`${invoice.documentNo} · supplier bill ${invoice.supplierInvoiceNo} · ${formatDate(invoice.supplierInvoiceDate)}`}
            </td>
            <td className="px-2 py-1.5 text-right tabular-nums">{formatMoney(invoice.outstanding)}</td>
            <td className="w-32 px-2 py-1.5">
              <input
                aria-label={`Allocate to ${invoice.documentNo}`}
                inputMode="decimal"
                autoComplete="off"
                value={allocations[invoice.id] ?? ''}
                onChange={(event) => onAllocate(invoice.id, event.target.value)}
                className="h-9 w-full rounded-lg border border-slate-300 px-2 text-right text-sm tabular-nums"
              />
            </td>
          </tr>
        ))}
      </tbody>
    </table>
  );
}

/** Records a payment to a supplier and, optionally, which purchase invoices it settles. */
export function PaySupplierDialog({ onClose }: { onClose: () => void }) {
  // Made once per opening: every attempt to record this payment is the same payment to the service.
  const [idempotencyKey] = useState(() => crypto.randomUUID());
  const [input, setInput] = useState<PaymentInput>({
    supplierId: '',
    mode: 'BANK',
    accountId: '',
    amount: '',
    referenceNo: '',
    notes: '',
    allocations: {},
  });
  const outstanding = useOutstandingInvoices(input.supplierId);
  const accounts = useLedgerAccounts();
  const record = useSave({
    save: (request: PaymentRequest) => recordSupplierPayment(request, idempotencyKey),
    invalidate: [
      supplierPaymentKeys.all,
      supplierPaymentKeys.accounts,
      supplierPaymentKeys.outstanding(input.supplierId),
      purchaseInvoiceKeys.all,
    ],
    savedText: 'Payment recorded',
    onSaved: onClose,
  });

  const change = (patch: Partial<PaymentInput>) => setInput((current) => ({ ...current, ...patch }));
  const exceeded = allocationsExceed(input.allocations, input.amount);

  return (
    <Modal
      open
      wide
      title="Pay supplier"
      onClose={() => {
        if (!record.saving) onClose();
      }}
      footer={
        <>
          <Button variant="ghost" disabled={record.saving} onClick={onClose}>
            Cancel
          </Button>
          <Button loading={record.saving} disabled={!canRecordPayment(input)} onClick={() => void record.run(toPaymentRequest(input))}>
            Record payment
          </Button>
        </>
      }
    >
      <div className="flex flex-col gap-4">
        <div className="grid grid-cols-1 gap-4 sm:grid-cols-3">
          <SupplierSelect
            required
            value={input.supplierId}
            // The allocations were typed against the previous supplier's invoices.
            onChange={(supplierId) => change({ supplierId, allocations: {} })}
          />
          <Select
            label="Mode"
            value={input.mode}
            onChange={(event) => {
              if (isPaymentMode(event.target.value)) change({ mode: event.target.value });
            }}
          >
            {PAYMENT_MODES.map((mode) => (
              <option key={mode} value={mode}>
                {mode}
              </option>
            ))}
          </Select>
          <Select
            label="Paid from"
            hint={PAID_FROM_HINT}
            value={input.accountId}
            error={accounts.error?.message}
            onChange={(event) => change({ accountId: event.target.value })}
          >
            <option value="">Automatic</option>
            {payingAccounts(accounts.data ?? []).map((account) => (
              <option key={account.id} value={account.id}>
                {account.name}
              </option>
            ))}
          </Select>
          <Input
            label="Amount"
            required
            inputMode="decimal"
            autoComplete="off"
            value={input.amount}
            onChange={(event) => change({ amount: event.target.value })}
          />
          <Input
            label="Reference (UTR / cheque no.)"
            autoComplete="off"
            value={input.referenceNo}
            onChange={(event) => change({ referenceNo: event.target.value })}
          />
          <Input label="Notes" value={input.notes} onChange={(event) => change({ notes: event.target.value })} />
        </div>
        {input.supplierId !== '' && (
          <section className="flex flex-col gap-2">
            <h3 className="text-sm font-semibold text-ink">
              Outstanding purchase invoices <span className="font-normal text-slate-500">(leave blank to settle oldest first)</span>
            </h3>
            {outstanding.error ? (
              <p role="alert" className="text-sm text-red-600">
                {outstanding.error.message}
              </p>
            ) : outstanding.data === undefined ? (
              <LoadingState className="py-4" />
            ) : (
              <OutstandingTable
                invoices={outstanding.data}
                allocations={input.allocations}
                onAllocate={(invoiceId, amount) =>
                  setInput((current) => ({ ...current, allocations: { ...current.allocations, [invoiceId]: amount } }))
                }
              />
            )}
          </section>
        )}
        {exceeded && (
          <p role="alert" className="text-sm text-red-600">
            {EXCEEDS_TEXT}
          </p>
        )}
      </div>
    </Modal>
  );
}
