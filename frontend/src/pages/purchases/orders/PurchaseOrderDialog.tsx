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
    <div className="relative overflow-x-auto">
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

function OrderFields({
  order,
  input,
  editable,
  onChange,
}: {
  order: PurchaseOrder | null;
  input: OrderInput;
  editable: boolean;
  onChange: (change: (current: OrderInput) => OrderInput) => void;
}) {
  const change = (patch: Partial<OrderInput>) => onChange((current) => ({ ...current, ...patch }));
  const setLines = (lines: (current: OrderLineInput[]) => OrderLineInput[]) =>
    onChange((current) => ({ ...current, lines: lines(current.lines) }));
  return (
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
        onChange={(index, patch) => setLines((lines) => lines.map((line, at) => (at === index ? { ...line, ...patch } : line)))}
        onRemove={(index) => setLines((lines) => lines.filter((_, at) => at !== index))}
      />
      {editable && (
        <ProductPicker
          label="Add product"
          value={null}
          onChange={(product) => {
            if (product !== null) setLines((lines) => [...lines, newOrderLine(product)]);
          }}
        />
      )}
      <TextArea label="Notes" disabled={!editable} value={input.notes} onChange={(event) => change({ notes: event.target.value })} />
    </div>
  );
}

/** A purchase order: edited while a draft, then approved, received against, and closed. */
export function PurchaseOrderDialog({ orderId, onClose }: PurchaseOrderDialogProps) {
  const { can } = useAuth();
  const lookups = useLookups();
  const stored = usePurchaseOrder(orderId);
  // undefined while the stored order is read; null for a new one.
  const order = orderId === null ? null : stored.data;
  const failure = lookups.error ?? (orderId !== null ? stored.error : null);
  const status = order?.status ?? null;
  const editable = orderEditable(status, can('PURCHASE_CREATE'));

  // The form starts from the order once it has arrived, and keeps the user's edits after that.
  // An order that can no longer be edited follows the service: a cached copy shown first is
  // replaced when the fresh read brings another version (received quantities, a new status).
  const [input, setInput] = useState<OrderInput | null>(() => (orderId === null ? newOrder() : null));
  const [formVersion, setFormVersion] = useState<PurchaseOrder['version'] | null>(null);
  if (order && (input === null || (!editable && formVersion !== order.version))) {
    setInput(orderInput(order));
    setFormVersion(order.version);
  }
  // One key for this new order: a retried save is the same order to the service.
  const [idempotencyKey] = useState(() => crypto.randomUUID());

  const save = useSave({
    save: (request: OrderRequest) =>
      order ? updatePurchaseOrder(order.id, request) : createPurchaseOrder(request, idempotencyKey),
    invalidate: [purchaseOrderKeys.all],
    savedText: 'Purchase order saved',
    onSaved: onClose,
  });
  const [acting, setActing] = useState<OrderAction | null>(null);
  const act = useSave({
    save: async (action: OrderAction) => {
      await actOnPurchaseOrder(order?.id ?? '', action);
      return action;
    },
    invalidate: [purchaseOrderKeys.all],
    savedText: (action) => ACTION_TEXTS[action],
    onSaved: onClose,
  });
  const run = async (action: OrderAction) => {
    setActing(action);
    await act.run(action);
    setActing(null);
  };

  const ready = !failure && lookups.data !== undefined && order !== undefined && input !== null;
  const busy = save.saving || act.saving;
  const buttons = ready ? orderButtons(status, { create: can('PURCHASE_CREATE'), post: can('PURCHASE_POST') }) : ['close'];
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
      {buttons.includes('save') && input !== null && (
        <Button loading={save.saving} disabled={!canSaveOrder(input) || busy} onClick={() => void save.run(toOrderRequest(input))}>
          Save
        </Button>
      )}
    </>
  );

  let body;
  if (failure) {
    body = (
      <ErrorState
        error={failure}
        onRetry={() => {
          if (lookups.error) void lookups.refetch();
          if (stored.error) void stored.refetch();
        }}
      />
    );
  } else if (!ready || input === null || order === undefined) {
    body = <LoadingState />;
  } else {
    body = (
      <OrderFields
        order={order}
        input={input}
        editable={editable}
        onChange={(update) => setInput((current) => (current === null ? current : update(current)))}
      />
    );
  }

  return (
    <Modal
      open
      wide
      title={order?.orderNo ?? (orderId === null ? 'New purchase order' : 'Purchase order')}
      onClose={() => {
        if (!busy) onClose();
      }}
      footer={footer}
    >
      {body}
    </Modal>
  );
}
