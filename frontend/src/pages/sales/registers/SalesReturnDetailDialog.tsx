import type { ReactNode } from 'react';
import { EMPTY_MARK, formatMoney, formatQuantity } from '../../../core/format';
import { Badge, Button, ErrorState, LoadingState, Modal } from '../../../core/ui';
import { useSalesReturn } from '../returns/api';
import { isAbove0 } from './rules';
import type { SalesReturn, SalesReturnItem } from './types';

/** Whether the goods went back into stock: resaleable goods that had expired did not. */
const wentBack = (item: SalesReturnItem) => item.restocked ?? item.resaleable;

function Condition({ item }: { item: SalesReturnItem }) {
  return (
    <div className="flex flex-col items-start gap-0.5">
      {wentBack(item) ? <Badge tone="green">Restocked</Badge> : <Badge tone="red">Not restocked</Badge>}
      {item.inspectionNote && <span className="text-xs text-slate-500">{item.inspectionNote}</span>}
    </div>
  );
}

function Items({ items }: { items: SalesReturnItem[] }) {
  return (
    <div className="overflow-x-auto rounded-lg border border-slate-200">
      <table className="w-full text-sm">
        <thead className="bg-slate-50 text-left text-xs text-slate-600">
          <tr>
            <th className="px-3 py-2">Product</th>
            <th className="px-3 py-2">Batch</th>
            <th className="px-3 py-2 text-right">Qty</th>
            <th className="px-3 py-2">Condition</th>
            <th className="px-3 py-2 text-right">Taxable</th>
            <th className="px-3 py-2 text-right">GST</th>
          </tr>
        </thead>
        <tbody>
          {items.map((item) => (
            <tr key={item.id} className="border-t border-slate-100 align-top">
              <td className="px-3 py-2">{item.productName}</td>
              <td className="px-3 py-2">{item.batchNo ?? ''}</td>
              <td className="px-3 py-2 text-right tabular-nums">{formatQuantity(item.baseQuantity)}</td>
              <td className="px-3 py-2">
                <Condition item={item} />
              </td>
              <td className="px-3 py-2 text-right tabular-nums">{formatMoney(item.taxableAmount)}</td>
              <td className="px-3 py-2 text-right tabular-nums">{formatMoney(item.taxAmount)}</td>
            </tr>
          ))}
        </tbody>
      </table>
    </div>
  );
}

function SummaryLine({ label, children, strong = false }: { label: string; children: ReactNode; strong?: boolean }) {
  return (
    <div className="flex justify-between gap-6">
      <dt className="text-slate-600">{label}</dt>
      <dd className={strong ? 'font-semibold tabular-nums' : 'tabular-nums'}>{children}</dd>
    </div>
  );
}

function Summary({ salesReturn }: { salesReturn: SalesReturn }) {
  const refunded = isAbove0(salesReturn.refundAmount)
    ? `${formatMoney(salesReturn.refundAmount)} · ${salesReturn.refundMode ?? ''}`
    : EMPTY_MARK;
  return (
    <dl className="ml-auto flex w-full max-w-xs flex-col gap-1 text-sm">
      <SummaryLine label="Credit note" strong>
        {formatMoney(salesReturn.totalAmount)}
      </SummaryLine>
      <SummaryLine label="Applied to invoice">{formatMoney(salesReturn.appliedToInvoice)}</SummaryLine>
      <SummaryLine label="Refunded">{refunded}</SummaryLine>
    </dl>
  );
}

/** A recorded return: what came back, in what condition, and how its credit was used. */
export function SalesReturnDetailDialog({ id, onClose }: { id: string; onClose: () => void }) {
  const detail = useSalesReturn(id);
  const data = detail.data;
  return (
    <Modal
      open
      wide
      title={data ? `${data.documentNo} · ${data.creditNoteNo}` : 'Sales return'}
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
          <p className="text-sm text-slate-700">{`${data.customerName} · against ${data.invoiceNo} · ${data.reason}`}</p>
          <Items items={data.items ?? []} />
          <Summary salesReturn={data} />
        </div>
      )}
    </Modal>
  );
}
