import { Trash2 } from 'lucide-react';
import { useState } from 'react';
import { useAuth } from '../../../core/auth';
import { formatQuantity } from '../../../core/format';
import {
  Button,
  ErrorState,
  Input,
  LoadingState,
  Modal,
  ProductPicker,
  TextArea,
  WarehouseSelect,
  useLookups,
  useSave,
} from '../../../core/ui';
import { SupplierSelect } from '../SupplierSelect';
import type { PurchaseOrder } from '../types';
import { actOnPurchaseOrder, createPurchaseOrder, purchaseOrderKeys, updatePurchaseOrder, usePurchaseOrder, type OrderAction } from './api';
import {
  canSaveOrder,
  newOrder,
  newOrderLine,
  orderButtons,
  orderEditable,
  orderInput,
  toOrderRequest,
  type OrderInput,
  type OrderLineInput,
  type OrderRequest,
} from './orderRequest';

export interface PurchaseOrderDialogProps {
  /** null: a new order. */
  orderId: string | null;
  onClose: () => void;
}

const CELL_INPUT = 'h-9 w-full min-w-20 rounded-lg border border-slate-300 px-2 text-right text-sm tabular-nums disabled:bg-slate-50';

const ACTION_TEXTS: Record<OrderAction, string> = {
  approve: 'Purchase order approved',
  cancel: 'Purchase order cancelled',
  close: 'Purchase order closed',
};

function OrderLines({
  lines,
  stored,
  editable,
  onChange,
  onRemove,
}: {
  lines: OrderLineInput[];
  stored: boolean;
  editable: boolean;
  onChange: (index: number, change: Partial<OrderLineInput>) => void;
  onRemove: (index: number) => void;
}) {
  if (lines.length === 0) return <p className="py-2 text-sm text-slate-500">No lines yet.</p>;
  return (
    <div className="overflow-x-auto">
      <table className="w-full text-sm">
        <thead className="text-left text-xs text-slate-500">
          <tr>
            <th className="px-2 py-1.5">Product</th>
            <th className="px-2 py-1.5 text-right">Qty (purchase pack)</th>
            <th className="px-2 py-1.5 text-right">Free</th>
            <th className="px-2 py-1.5 text-right">Rate</th>
            {stored && <th className="px-2 py-1.5 text-right">Received</th>}
            {editable && (
              <th className="px-2 py-1.5">
                <span className="sr-only">Remove</span>
              </th>
            )}
          </tr>
        </thead>
        <tbody>
          {lines.map((line, index) => {
            const row = index + 1;
            const field = (name: 'quantity' | 'freeQuantity' | 'rate', label: string) => (
              <input
                aria-label={`${label}, row ${row}`}
                inputMode="decimal"
                autoComplete="off"
                disabled={!editable}
                value={line[name]}
                onChange={(event) => onChange(index, { [name]: event.target.value })}
                className={CELL_INPUT}
              />
            );
            return (
              <tr key={index} className="border-t border-slate-100">
                <td className="px-2 py-1.5 font-medium text-ink">{line.productName}</td>
                <td className="px-2 py-1.5">{field('quantity', 'Qty')}</td>
                <td className="px-2 py-1.5">{field('freeQuantity', 'Free')}</td>
                <td className="px-2 py-1.5">{field('rate', 'Rate')}</td>
                {stored && <td className="px-2 py-1.5 text-right tabular-nums">{formatQuantity(line.receivedQuantity)}</td>}
                {editable && (
                  <td className="px-2 py-1.5 text-right">
                    <Button variant="ghost" size="sm" aria-label="Remove line" title="Remove line" onClick={() => onRemove(index)}>
                      <Trash2 aria-hidden="true" className="size-4" />
                    </Button>
                  </td>
                )}
              </tr>
            );
          })}
        </tbody>
      </table>
    </div>
  );
}

function OrderForm({ order, onClose }: { order: PurchaseOrder | null; onClose: () => void }) {
  const { can } = useAuth();
  const status = order?.status ?? null;
  const editable = orderEditable(status, can('PURCHASE_CREATE'));
  const [input, setInput] = useState<OrderInput>(() => (order !== null ? orderInput(order) : newOrder()));
  // One key for this new order: a retried save is the same order to the service.
  const [idempotencyKey] = useState(() => crypto.randomUUID());

  const save = useSave({
    save: (request: OrderRequest) =>
      order === null ? createPurchaseOrder(request, idempotencyKey) : updatePurchaseOrder(order.id, request),
    invalidate: [purchaseOrderKeys.all],
    savedText: 'Purchase order saved',
    onSaved: onClose,
  });
  const act = useSave({
    save: async (action: OrderAction) => {
      await actOnPurchaseOrder(order?.id ?? '', action);
      return action;
    },
    invalidate: [purchaseOrderKeys.all],
    savedText: (action) => ACTION_TEXTS[action],
    onSaved: onClose,
  });
  const [acting, setActing] = useState<OrderAction | null>(null);
  const run = async (action: OrderAction) => {
    setActing(action);
    await act.run(action);
    setActing(null);
  };

  const busy = save.saving || act.saving;
  const change = (patch: Partial<OrderInput>) => setInput((current) => ({ ...current, ...patch }));
  const changeLine = (index: number, patch: Partial<OrderLineInput>) =>
    setInput((current) => ({ ...current, lines: current.lines.map((line, at) => (at === index ? { ...line, ...patch } : line)) }));

  const buttons = orderButtons(status, { create: can('PURCHASE_CREATE'), post: can('PURCHASE_POST') });
  const footer = (
    <>
      {buttons.includes('approve') && (
        <Button variant="secondary" loading={acting === 'approve'} disabled={busy} onClick={() => void run('approve')}>
          Approve
        </Button>
      )}
      {buttons.includes('cancel') && (
        <Button variant="danger" loading={acting === 'cancel'} disabled={busy} onClick={() => void run('cancel')}>
          Cancel order
        </Button>
      )}
      {buttons.includes('closeShort') && (
        <Button variant="secondary" loading={acting === 'close'} disabled={busy} onClick={() => void run('close')}>
          Close (short-received)
        </Button>
      )}
      <Button variant="secondary" disabled={busy} onClick={onClose}>
        Close
      </Button>
      {buttons.includes('save') && (
        <Button loading={save.saving} disabled={!canSaveOrder(input) || busy} onClick={() => void save.run(toOrderRequest(input))}>
          Save
        </Button>
      )}
    </>
  );

  return (
    <Modal
      open
      wide
      title={order?.orderNo ?? 'New purchase order'}
      onClose={() => {
        if (!busy) onClose();
      }}
      footer={footer}
    >
      <div className="flex flex-col gap-4">
        <div className="grid grid-cols-1 gap-4 sm:grid-cols-3">
          <SupplierSelect
            required
            disabled={!editable}
            stored={order !== null ? { id: order.supplierId, name: order.supplierName } : null}
            value={input.supplierId}
            onChange={(supplierId) => change({ supplierId })}
          />
          <WarehouseSelect
            label="Deliver to"
            required
            disabled={!editable}
            value={input.warehouseId}
            onChange={(warehouseId) => change({ warehouseId })}
          />
          <Input
            label="Expected by"
            type="date"
            disabled={!editable}
            value={input.expectedDate}
            onChange={(event) => change({ expectedDate: event.target.value })}
          />
        </div>
        <OrderLines
          lines={input.lines}
          stored={order !== null}
          editable={editable}
          onChange={changeLine}
          onRemove={(index) => setInput((current) => ({ ...current, lines: current.lines.filter((_, at) => at !== index) }))}
        />
        {editable && (
          <ProductPicker
            label="Add product"
            value={null}
            onChange={(product) => {
              if (product !== null) setInput((current) => ({ ...current, lines: [...current.lines, newOrderLine(product)] }));
            }}
          />
        )}
        <TextArea label="Notes" disabled={!editable} value={input.notes} onChange={(event) => change({ notes: event.target.value })} />
      </div>
    </Modal>
  );
}

/** A purchase order: edited while a draft, then approved, received against, and closed. */
export function PurchaseOrderDialog({ orderId, onClose }: PurchaseOrderDialogProps) {
  const lookups = useLookups();
  const order = usePurchaseOrder(orderId);
  const failure = lookups.error ?? (orderId !== null ? order.error : null);
  const ready = lookups.data !== undefined && (orderId === null || order.data !== undefined);
  if (failure || !ready) {
    return (
      <Modal
        open
        wide
        title={orderId === null ? 'New purchase order' : 'Purchase order'}
        onClose={onClose}
        footer={
          <Button variant="secondary" onClick={onClose}>
            Close
          </Button>
        }
      >
        {failure ? (
          <ErrorState
            error={failure}
            onRetry={() => {
              if (lookups.error) void lookups.refetch();
              if (orderId !== null && order.error) void order.refetch();
            }}
          />
        ) : (
          <LoadingState />
        )}
      </Modal>
    );
  }
  return <OrderForm order={orderId === null ? null : (order.data ?? null)} onClose={onClose} />;
}
