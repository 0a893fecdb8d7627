import { useAuth } from '../../../core/auth';
import { formatDate, formatMoney } from '../../../core/format';
import { Button, DialogAlert, ErrorState, LoadingState, Modal, useSave } from '../../../core/ui';
import { customerAccountKeys } from '../accounts/api';
import { salesInvoiceKeys } from '../invoices/api';
import { allocateReceipt, receiptKeys, useReceipt } from '../receipts/api';
import { modeText, payerName } from './receiptText';
import { unallocatedAmount } from './rules';
import type { Receipt } from './types';

function Allocations({ receipt }: { receipt: Receipt }) {
  const allocations = receipt.allocations ?? [];
  if (allocations.length === 0) return <p className="text-sm text-slate-500">Not allocated to any invoice yet.</p>;
  return (
    <ul className="divide-y divide-slate-100 rounded-lg border border-slate-200 text-sm">
      {allocations.map((allocation, index) => (
        // An invoice may be settled twice by one receipt: once when received, again from the advance.
        <li key={`${allocation.salesInvoiceId}-${index}`} className="flex items-center justify-between gap-3 px-3 py-2">
          <span>{`${allocation.invoiceNo ?? ''} · ${formatDate(allocation.invoiceDate)}`}</span>
          <span className="tabular-nums">{formatMoney(allocation.amount)}</span>
        </li>
      ))}
    </ul>
  );
}

/** One receipt, how it settled invoices, and what is left of it as an advance. */
export function ReceiptDetailDialog({ id, onClose }: { id: string; onClose: () => void }) {
  const { can } = useAuth();
  const receipt = useReceipt(id);
  const allocate = useSave({
    save: allocateReceipt,
    invalidate: [receiptKeys.all, salesInvoiceKeys.all, customerAccountKeys.outstandingAll],
    savedText: 'Receipt allocated',
    failureIn: 'dialog',
  });
  const data = receipt.data;
  const advance = data ? unallocatedAmount(data) : 0;
  const canAllocate = data !== undefined && advance > 0 && data.customerId !== null && can('RECEIPT_CREATE');

  return (
    <Modal
      open
      title={data?.documentNo ?? 'Receipt'}
      onClose={onClose}
      footer={
        <>
          <Button variant="secondary" onClick={onClose}>
            Close
          </Button>
          {canAllocate && (
            <Button loading={allocate.saving} onClick={() => void allocate.run(id)}>
              Allocate to oldest invoices
            </Button>
          )}
        </>
      }
    >
      <DialogAlert message={allocate.failure} />
      {receipt.error ? (
        <ErrorState error={receipt.error} onRetry={() => void receipt.refetch()} />
      ) : data === undefined ? (
        <LoadingState />
      ) : (
        <div className="flex flex-col gap-3">
          <p className="text-sm text-slate-700">
            {`${payerName(data)} · ${modeText(data)} · ${formatDate(data.receiptDate)} · ${formatMoney(data.amount)}`}
          </p>
          <Allocations receipt={data} />
          {advance > 0 && <p className="text-sm text-amber-700">{`${formatMoney(advance)} is held as an advance.`}</p>}
        </div>
      )}
    </Modal>
  );
}
