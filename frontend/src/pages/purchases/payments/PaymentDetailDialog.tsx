import { formatDate, formatMoney } from '../../../core/format';
import { Button, ErrorState, LoadingState, Modal, TextArea } from '../../../core/ui';
import type { SupplierPayment } from '../types';
import { useSupplierPayment } from './api';
import { modeText } from './paymentText';

function Allocations({ payment }: { payment: SupplierPayment }) {
  const allocations = payment.allocations ?? [];
  if (allocations.length === 0) return <p className="text-sm text-slate-500">Not allocated (advance).</p>;
  return (
    <ul className="divide-y divide-slate-100 rounded-lg border border-slate-200 text-sm">
      {allocations.map((allocation, index) => (
        <li key={`${allocation.purchaseInvoiceId}-${index}`} className="flex items-center justify-between gap-3 px-3 py-2">
          <span>{`${allocation.documentNo} · ${allocation.supplierInvoiceNo}`}</span>
          <span className="tabular-nums">{formatMoney(allocation.amount)}</span>
        </li>
      ))}
    </ul>
  );
}

/** One payment to a supplier and the purchase invoices it settled. */
export function PaymentDetailDialog({ id, onClose }: { id: string; onClose: () => void }) {
  const detail = useSupplierPayment(id);
  const data = detail.data;
  return (
    <Modal
      open
      title={data?.documentNo ?? 'Payment'}
      onClose={onClose}
      footer={
        <Button variant="secondary" onClick={onClose}>
          Close
        </Button>
      }
    >
      {detail.error ? (
        <ErrorState error={detail.error} onRetry={() => void detail.refetch()} />
      ) : data === undefined ? (
        <LoadingState />
      ) : (
        <div className="flex flex-col gap-3">
          <p className="text-sm text-slate-700">
            {`${data.supplierName} · ${modeText(data)} · from ${data.accountName} · ${formatDate(data.paymentDate)} · ${formatMoney(data.amount)}`}
          </p>
          <Allocations payment={data} />
          {data.notes && <TextArea label="Notes" readOnly value={data.notes} />}
        </div>
      )}
    </Modal>
  );
}
