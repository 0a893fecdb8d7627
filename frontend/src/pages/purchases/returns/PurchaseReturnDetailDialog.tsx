import { formatMoney, formatQuantity } from '../../../core/format';
import { Button, ErrorState, LoadingState, Modal } from '../../../core/ui';
import type { PurchaseReturnItem } from '../types';
import { usePurchaseReturn } from './api';

function Items({ items }: { items: PurchaseReturnItem[] }) {
  return (
    <div className="overflow-x-auto rounded-lg border border-slate-200">
      <table className="w-full text-sm">
        <thead className="bg-slate-50 text-left text-xs text-slate-600">
          <tr>
            <th className="px-3 py-2">Product</th>
            <th className="px-3 py-2">Batch</th>
            <th className="px-3 py-2 text-right">Qty</th>
            <th className="px-3 py-2 text-right">Taxable</th>
            <th className="px-3 py-2 text-right">GST</th>
          </tr>
        </thead>
        <tbody>
          {items.map((item) => (
            <tr key={item.id} className="border-t border-slate-100">
              <td className="px-3 py-2">{item.productName}</td>
              <td className="px-3 py-2">{item.batchNo}</td>
              <td className="px-3 py-2 text-right tabular-nums">{formatQuantity(item.baseQuantity)}</td>
              <td className="px-3 py-2 text-right tabular-nums">{formatMoney(item.taxableAmount)}</td>
              <td className="px-3 py-2 text-right tabular-nums">{formatMoney(item.taxAmount)}</td>
            </tr>
          ))}
        </tbody>
      </table>
    </div>
  );
}

/** What went back to the supplier on one return, and its value. */
export function PurchaseReturnDetailDialog({ id, onClose }: { id: string; onClose: () => void }) {
  const detail = usePurchaseReturn(id);
  const data = detail.data;
  return (
    <Modal
      open
      wide
      title={data?.documentNo ?? 'Purchase return'}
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
        <div className="flex flex-col gap-4">
          <p className="text-sm text-slate-700">{`${data.supplierName} · against ${data.purchaseInvoiceNo} · ${data.reason}`}</p>
          <Items items={data.items ?? []} />
          <p className="text-right text-sm font-semibold text-ink tabular-nums">{`Total ${formatMoney(data.totalAmount)}`}</p>
        </div>
      )}
    </Modal>
  );
}
