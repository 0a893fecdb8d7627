import { useState } from 'react';
import { Button, DialogAlert, Modal, TextArea, useSave } from '../../../core/ui';
import { STOCK_KEY } from '../../../core/pickers';
import { cancelSalesInvoice, salesInvoiceKeys } from '../invoices/api';
import type { SalesInvoice } from '../types';

export const CANCEL_EXPLANATION =
  'The invoice stays on record as CANCELLED, its stock goes back to the same batches and the customer balance is reversed. ' +
  'Invoices with payments or returns cannot be cancelled; use a sales return (credit note).';

/** Cancels a posted invoice with a reason; the service refuses one with payments or returns. */
export function CancelInvoiceDialog({ invoice, onClose }: { invoice: SalesInvoice; onClose: () => void }) {
  const [reason, setReason] = useState('');
  // The invoice lists' key covers this invoice too.
  const cancel = useSave({
    save: (text: string) => cancelSalesInvoice(invoice.id, text),
    invalidate: [salesInvoiceKeys.all, STOCK_KEY],
    savedText: 'Invoice cancelled',
    failureIn: 'dialog',
    onSaved: onClose,
  });
  const submit = () => void cancel.run(reason.trim());

  return (
    <Modal
      open
      title={`Cancel ${invoice.documentNo ?? ''}?`}
      onClose={() => {
        if (!cancel.saving) onClose();
      }}
      footer={
        <>
          <Button variant="secondary" disabled={cancel.saving} onClick={onClose}>
            Keep invoice
          </Button>
          <Button variant="danger" loading={cancel.saving} disabled={reason.trim() === ''} onClick={submit}>
            Cancel invoice
          </Button>
        </>
      }
    >
      <DialogAlert message={cancel.failure} />
      <div className="flex flex-col gap-3">
        <p className="text-sm text-slate-700">{CANCEL_EXPLANATION}</p>
        <TextArea label="Reason" required value={reason} onChange={(event) => setReason(event.target.value)} />
      </div>
    </Modal>
  );
}
