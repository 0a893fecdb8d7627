import { useState } from 'react';
import { formatThousandths } from '../../../core/money';
import { Button, Input, Modal, useSave } from '../../../core/ui';
import { purchaseReturnKeys, recordPurchaseReturn, type PurchaseReturnRequest } from '../returns/api';
import type { PurchaseInvoice, PurchaseInvoiceLine } from '../types';
import { purchaseInvoiceKeys } from './api';
import { canRecordReturn, returnableThousandths, toReturnRequest } from './returnLines';
import { STOCK_VIEW_KEYS } from '../stockViews';

export const RETURN_NOTE = 'Quantities are in base units (e.g. tablets). Stock is reduced from the batch received on this invoice.';
const CELL = 'px-2 py-1.5 align-middle';

export interface PurchaseReturnDialogProps {
  invoice: PurchaseInvoice;
  items: PurchaseInvoiceLine[];
  onClose: () => void;
}

/** Goods sent back to the supplier from a posted invoice. */
export function PurchaseReturnDialog({ invoice, items, onClose }: PurchaseReturnDialogProps) {
  const [quantities, setQuantities] = useState<string[]>(() => items.map(() => ''));
  const [reason, setReason] = useState('');
  // One key for this dialog: a retry after a lost answer records the return once.
  const [idempotencyKey] = useState(() => crypto.randomUUID());
  const record = useSave({
    save: (request: PurchaseReturnRequest) => recordPurchaseReturn(request, idempotencyKey),
    invalidate: [purchaseReturnKeys.all, purchaseInvoiceKeys.all, ...STOCK_VIEW_KEYS],
    savedText: 'Purchase return recorded',
    onSaved: onClose,
  });
  const submit = () => void record.run(toReturnRequest(invoice.id, items, quantities, reason));

  return (
    <Modal
      open
      wide
      title={`Return goods from ${invoice.documentNo ?? ''}`}
      onClose={() => {
        if (!record.saving) onClose();
      }}
      footer={
        <>
          <Button variant="secondary" disabled={record.saving} onClick={onClose}>
            Cancel
          </Button>
          <Button loading={record.saving} disabled={!canRecordReturn(reason, quantities)} onClick={submit}>
            Record return
          </Button>
        </>
      }
    >
      <div className="flex flex-col gap-4">
        <p className="text-sm text-slate-700">{RETURN_NOTE}</p>
        <div className="relative overflow-x-auto">
          <table className="w-full text-sm">
            <thead className="text-left text-xs text-slate-500">
              <tr>
                <th className={CELL}>Product</th>
                <th className={CELL}>Batch</th>
                <th className={`${CELL} text-right`}>Returnable</th>
                <th className={CELL}>Return qty</th>
              </tr>
            </thead>
            <tbody>
              {items.map((line, index) => {
                const returnable = returnableThousandths(line);
                return (
                  <tr key={line.id} className="border-t border-slate-100">
                    <td className={CELL}>{line.productName}</td>
                    <td className={CELL}>{line.batchNo}</td>
                    <td className={`${CELL} text-right tabular-nums`}>{formatThousandths(returnable)}</td>
                    <td className={CELL}>
                      <input
                        aria-label={`Return quantity for ${line.productName}`}
                        inputMode="decimal"
                        autoComplete="off"
                        disabled={returnable <= 0n}
                        value={quantities[index] ?? ''}
                        onChange={(event) =>
                          setQuantities((current) => current.map((text, at) => (at === index ? event.target.value : text)))
                        }
                        className="h-9 w-28 rounded-lg border border-slate-300 px-2 text-right text-sm tabular-nums disabled:bg-slate-50"
                      />
                    </td>
                  </tr>
                );
              })}
            </tbody>
          </table>
        </div>
        <Input
          label="Reason"
          required
          placeholder="Damaged, near expiry, wrong item…"
          value={reason}
          onChange={(event) => setReason(event.target.value)}
        />
      </div>
    </Modal>
  );
}
