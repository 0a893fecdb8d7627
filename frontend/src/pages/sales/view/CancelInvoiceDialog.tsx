import { useState } from 'react';
import { Button, Modal, TextArea, useApiMutation } from '../../../core/ui';
import { STOCK_KEY } from '../../../core/pickers';
import { SALES_INVOICES_KEY, SALES_INVOICES_PATH, type SalesInvoice } from '../types';

export const CANCEL_EXPLANATION =
  'The invoice stays on record as CANCELLED, its stock goes back to the same batches and the customer balance is reversed. ' +
  'Invoices with payments or returns cannot be cancelled; use a sales return (credit note).';

/** Cancels a posted invoice with a reason; the service refuses one with payments or returns. */
export function CancelInvoiceDialog({ invoice, onClose }: { invoice: SalesInvoice; onClose: () => void }) {
  const [reason, setReason] = useState('');
  // The invoice lists' key covers this invoice too.
  const cancel = useApiMutation([SALES_INVOICES_KEY, STOCK_KEY], 'Invoice cancelled');
  const submit = () =>
    cancel.mutate(
      { url: `${SALES_INVOICES_PATH}/${invoice.id}/cancel`, data: { reason: reason.trim() } },
      { onSuccess: onClose },
    );

  return (
    <Modal
      open
      title={`Cancel ${invoice.documentNo ?? ''}?`}
      onClose={() => {
        if (!cancel.isPending) onClose();
      }}
      footer={
        <>
          <Button variant="secondary" disabled={cancel.isPending} onClick={onClose}>
            Keep invoice
          </Button>
          <Button variant="danger" loading={cancel.isPending} disabled={reason.trim() === ''} onClick={submit}>
            Cancel invoice
          </Button>
        </>
      }
    >
      <div className="flex flex-col gap-3">
        <p className="text-sm text-slate-700">{CANCEL_EXPLANATION}</p>
        <TextArea label="Reason" required value={reason} onChange={(event) => setReason(event.target.value)} />
      </div>
    </Modal>
  );
}
