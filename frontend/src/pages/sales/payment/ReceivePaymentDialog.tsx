import { useState } from 'react';
import { formatDate, formatMoney } from '../../../core/format';
import { isAboveZero, toUnitsOrZero, unitsToText } from '../../../core/money';
import { Button, DialogAlert, Input, LoadingState, Modal, Select, useSave } from '../../../core/ui';
import { amountProblem } from '../../../core/validate';
import { CustomerPicker } from '../../../core/pickers';
import { CUSTOMER_BALANCES_PATH, customerAccountKeys, useCustomerOutstanding, type CustomerOutstanding } from '../accounts/api';
import { salesInvoiceKeys } from '../invoices/api';
import { receiptKeys, recordReceipt } from '../receipts/api';
import { PAYMENT_MODES, type Decimal, type PaymentMode } from '../types';
import {
  allocationTotal,
  allocationsExceed,
  canSaveReceipt,
  followingAllocation,
  toReceiptRequest,
  type Allocations,
} from './allocation';

/** The invoice the payment is received against, when opened from one. */
export interface ReceiptInvoice {
  id: string;
  customerName: string;
  outstanding: Decimal;
}

export interface ReceivePaymentDialogProps {
  /** Fixes the customer select on this customer. */
  customerId?: string | null | undefined;
  invoice?: ReceiptInvoice | undefined;
  onClose: () => void;
}

const isPaymentMode = (value: string): value is PaymentMode => (PAYMENT_MODES as readonly string[]).includes(value);
// The amount as the service sent it, at the paisa, for the form; never through a float.
const twoDecimals = (value: Decimal) => unitsToText(toUnitsOrZero(value, 2), 2);


function OutstandingInvoices({
  outstanding,
  allocations,
  onAllocate,
}: {
  outstanding: CustomerOutstanding;
  allocations: Allocations;
  onAllocate: (invoiceId: string, amount: string) => void;
}) {
  const unallocated = isAboveZero(outstanding.unallocatedReceipts)
    ? ` · ${formatMoney(outstanding.unallocatedReceipts)} received but not yet allocated`
    : '';
  return (
    <div className="flex flex-col gap-2 sm:col-span-2">
      <p className="text-sm text-slate-700">
        {`Balance ${formatMoney(outstanding.balance)}${unallocated}. Leave allocations blank to settle the oldest invoices first.`}
      </p>
      {outstanding.invoices.length === 0 ? (
        <p className="text-sm text-slate-500">No unpaid invoices; the amount is kept as an advance.</p>
      ) : (
        <table className="w-full text-sm">
          <thead className="text-left text-xs text-slate-500">
            <tr>
              <th className="px-2 py-1">Invoice</th>
              <th className="px-2 py-1">Date</th>
              <th className="px-2 py-1">Overdue</th>
              <th className="px-2 py-1 text-right">Due</th>
              <th className="px-2 py-1">Allocate</th>
            </tr>
          </thead>
          <tbody>
            {outstanding.invoices.map((unpaid) => (
              <tr key={unpaid.id} className="border-t border-slate-100">
                <td className="px-2 py-1 font-medium">{unpaid.documentNo}</td>
                <td className="px-2 py-1">{formatDate(unpaid.invoiceDate)}</td>
                <td className="px-2 py-1">
                  {(unpaid.daysOverdue ?? 0) > 0 ? <span className="text-red-600">{`${unpaid.daysOverdue} d`}</span> : '—'}
                </td>
                <td className="px-2 py-1 text-right tabular-nums">{formatMoney(unpaid.outstanding)}</td>
                <td className="px-2 py-1">
                  <AllocationInput
                    documentNo={unpaid.documentNo}
                    value={allocations[unpaid.id] ?? ''}
                    outstanding={unpaid.outstanding}
                    onChange={(text) => onAllocate(unpaid.id, text)}
                  />
                </td>
              </tr>
            ))}
          </tbody>
        </table>
      )}
    </div>
  );
}

function AllocationInput({
  documentNo,
  value,
  outstanding,
  onChange,
}: {
  documentNo: string;
  value: string;
  outstanding: Decimal;
  onChange: (text: string) => void;
}) {
  const problem = amountProblem(value, { scale: 2, money: true, optional: true, max: outstanding });
  const messageId = `allocation-${documentNo}`;
  return (
    <>
      <input
        aria-label={`Allocate to ${documentNo}`}
        inputMode="decimal"
        value={value}
        aria-invalid={problem !== null || undefined}
        aria-describedby={problem !== null ? messageId : undefined}
        onChange={(event) => onChange(event.target.value)}
        className={`h-9 w-28 rounded-lg border px-2 text-sm ${problem !== null ? 'border-red-500' : 'border-slate-300'}`}
      />
      {problem !== null && (
        <p id={messageId} className="text-xs text-red-600">
          {problem}
        </p>
      )}
    </>
  );
}

/** Records a customer receipt and, optionally, how it settles the customer's invoices. */
export function ReceivePaymentDialog({ customerId: fixedCustomerId, invoice, onClose }: ReceivePaymentDialogProps) {
  const fixed = fixedCustomerId ?? '';
  const [customerId, setCustomerId] = useState(fixed);
  const [mode, setMode] = useState<PaymentMode>('CASH');
  const [amount, setAmount] = useState(() => (invoice ? twoDecimals(invoice.outstanding) : ''));
  const [referenceNo, setReferenceNo] = useState('');
  const [allocations, setAllocations] = useState<Allocations>(() =>
    invoice ? { [invoice.id]: twoDecimals(invoice.outstanding) } : {},
  );
  // The single prefilled allocation follows the amount until the clerk edits an allocation.
  const [allocationsTouched, setAllocationsTouched] = useState(false);
  const outstanding = useCustomerOutstanding(customerId);
  const save = useSave({
    save: recordReceipt,
    invalidate: [
      receiptKeys.all,
      salesInvoiceKeys.all,
      customerAccountKeys.outstandingAll,
      customerAccountKeys.statementsAll,
      [CUSTOMER_BALANCES_PATH],
    ],
    savedText: 'Receipt recorded',
    failureIn: 'dialog',
    onSaved: onClose,
  });

  const input = { customerId, mode, amount, referenceNo, allocations };
  const exceeded = allocationsExceed(allocations, amount);
  const submit = () => void save.run(toReceiptRequest(input));

  return (
    <Modal
      open
      wide
      title="Receive payment"
      onClose={() => {
        if (!save.saving) onClose();
      }}
      footer={
        <>
          <Button variant="secondary" disabled={save.saving} onClick={onClose}>
            Cancel
          </Button>
          <Button loading={save.saving} disabled={!canSaveReceipt(input)} onClick={submit}>
            Save receipt
          </Button>
        </>
      }
    >
      <DialogAlert message={save.failure} />
      <div className="grid grid-cols-1 gap-4 sm:grid-cols-2">
        <CustomerPicker
          label="Customer"
          required
          disabled={fixed !== ''}
          value={customerId}
          // A fixed customer that is no longer active still has to be named.
          chosenName={invoice?.customerName}
          onChange={(customer) => {
            // Allocations belong to the previous customer's invoices.
            setCustomerId(customer?.id ?? '');
            setAllocations({});
          }}
        />
        <Select
          label="Mode"
          value={mode}
          onChange={(event) => {
            if (isPaymentMode(event.target.value)) setMode(event.target.value);
          }}
        >
          {PAYMENT_MODES.map((value) => (
            <option key={value} value={value}>
              {value}
            </option>
          ))}
        </Select>
        <Input
          label="Amount (₹)"
          required
          inputMode="decimal"
          value={amount}
          error={amountProblem(amount, { scale: 2, money: true, optional: true }) ?? undefined}
          onChange={(event) => {
            const typed = event.target.value;
            setAmount(typed);
            if (invoice !== undefined && !allocationsTouched) {
              setAllocations({ [invoice.id]: followingAllocation(typed, twoDecimals(invoice.outstanding)) });
            }
          }}
        />
        <Input
          label="Reference"
          placeholder="UTR / cheque no."
          value={referenceNo}
          onChange={(event) => setReferenceNo(event.target.value)}
        />
        {customerId !== '' && outstanding.isLoading && <LoadingState className="py-2 sm:col-span-2" />}
        {outstanding.error && <p className="text-sm text-red-600 sm:col-span-2">{outstanding.error.message}</p>}
        {customerId !== '' && outstanding.data && (
          <OutstandingInvoices
            outstanding={outstanding.data}
            allocations={allocations}
            onAllocate={(invoiceId, text) => {
              setAllocationsTouched(true);
              setAllocations((current) => ({ ...current, [invoiceId]: text }));
            }}
          />
        )}
        {exceeded && (
          <p className="text-sm text-red-600 sm:col-span-2">
            {`Allocations (${formatMoney(allocationTotal(allocations))}) exceed the amount received.`}
          </p>
        )}
      </div>
    </Modal>
  );
}
