import { CircleCheck, CircleX, Image, Send, Trash2 } from 'lucide-react';
import { useState, type ReactNode } from 'react';
import { useAuth } from '../../core/auth';
import { EMPTY_MARK, codeText, formatDate, formatDateTime, formatMoney } from '../../core/format';
import { Badge, Button, ErrorState, Input, LoadingState, Modal, Select, StatusBadge, useSave, type BadgeTone } from '../../core/ui';
import {
  assignDelivery,
  cancelDelivery,
  moveDelivery,
  removeStop,
  RUN_CHANGED,
  useAgents,
  useDeliveryOrder,
  useVehicles,
  type RunMove,
} from './api';
import { ProofDialog } from './ProofDialog';
import { RecordStopDialog } from './RecordStopDialog';
import type { DeliveryEvent, DeliveryOrder, DeliveryStop } from './types';

export interface DeliveryDialogProps {
  orderId: string;
  onClose: () => void;
}

const STOP_TONES: Partial<Record<DeliveryStop['status'], BadgeTone>> = { DELIVERED: 'green', FAILED: 'red', PARTIAL: 'amber' };

/** One history line: when · what · invoice · note · who, leaving out what is missing. */
export function historyLine(event: DeliveryEvent): string {
  const parts = [formatDateTime(event.createdAt), codeText(event.eventType).toLowerCase()];
  for (const part of [event.invoiceNo, event.note, event.userName]) if (part !== null && part !== '') parts.push(part);
  return parts.join(' · ');
}

const isOpen = (order: DeliveryOrder) => order.status === 'PLANNED' || order.status === 'DISPATCHED';

export function DeliveryDialog({ orderId, onClose }: DeliveryDialogProps) {
  const { can } = useAuth();
  const order = useDeliveryOrder(orderId);
  const [recording, setRecording] = useState<DeliveryStop | null>(null);
  const [cancelOpen, setCancelOpen] = useState(false);
  const updated = { invalidate: RUN_CHANGED, savedText: 'Delivery updated' };
  const move = useSave({ save: (how: RunMove) => moveDelivery(orderId, how), ...updated });
  const assign = useSave({
    save: ({ agentId, vehicleId }: { agentId: string | null; vehicleId: string | null }) => assignDelivery(orderId, agentId, vehicleId),
    ...updated,
  });
  const remove = useSave({ save: (itemId: string) => removeStop(orderId, itemId), ...updated });
  const cancel = useSave({ save: (reason: string) => cancelDelivery(orderId, reason), ...updated, onSaved: () => setCancelOpen(false) });

  const data = order.data;
  if (data === undefined) {
    return (
      <Modal open wide title="Delivery" onClose={onClose}>
        {order.error ? <ErrorState error={order.error} onRetry={() => void order.refetch()} /> : <LoadingState />}
      </Modal>
    );
  }
  const manage = can('DELIVERY_MANAGE');
  const records = can('DELIVERY_UPDATE') || manage;
  const anyPending = data.items.some((stop) => stop.status === 'PENDING');
  const busy = move.saving || assign.saving || remove.saving || cancel.saving;

  const footer = (
    <>
      <Button variant="secondary" onClick={onClose}>
        Close
      </Button>
      {manage && isOpen(data) && (
        <Button variant="danger" onClick={() => setCancelOpen(true)}>
          <CircleX aria-hidden="true" className="size-4" />
          Cancel delivery
        </Button>
      )}
      {manage && data.status === 'PLANNED' && (
        <Button
          disabled={data.agentId === null}
          title={data.agentId === null ? 'Assign an agent first' : undefined}
          loading={busy}
          onClick={() => void move.run('dispatch')}
        >
          <Send aria-hidden="true" className="size-4" />
          Dispatch
        </Button>
      )}
      {records && data.status === 'DISPATCHED' && (
        <Button
          disabled={anyPending}
          title={anyPending ? 'Record every stop first' : undefined}
          loading={busy}
          onClick={() => void move.run('complete')}
        >
          <CircleCheck aria-hidden="true" className="size-4" />
          Complete
        </Button>
      )}
    </>
  );

  return (
    <Modal open wide title={`Delivery ${data.documentNo}`} onClose={onClose} footer={footer}>
      <dl className="grid grid-cols-2 gap-3 text-sm sm:grid-cols-4">
        <Summary label="Status">
          <StatusBadge status={data.status} />
        </Summary>
        <Summary label="Date">{formatDate(data.deliveryDate)}</Summary>
        <Summary label="Branch">{data.branchName}</Summary>
        <Summary label="Route">{data.routeName ?? EMPTY_MARK}</Summary>
      </dl>
      <div className="mt-4">
        {manage && isOpen(data) ? (
          <Assignment order={data} onChange={(agentId, vehicleId) => void assign.run({ agentId, vehicleId })} />
        ) : (
          <p className="text-sm">
            {`Agent: ${data.agentName ?? EMPTY_MARK}${data.agentPhone ? ` (${data.agentPhone})` : ''} · Vehicle: ${data.vehicleNo ?? EMPTY_MARK}`}
          </p>
        )}
      </div>
      <StopsTable
        order={data}
        canRecord={records && data.status === 'DISPATCHED'}
        canRemove={manage && data.status === 'PLANNED'}
        onRecord={setRecording}
        onRemove={(stop) => void remove.run(stop.id)}
      />
      {data.items.some((stop) => stop.status === 'PARTIAL' || stop.status === 'FAILED') && (
        <p className="mt-3 rounded-lg bg-amber-50 px-3 py-2 text-sm text-amber-900">
          Goods brought back from partial or failed stops are taken into stock with a sales return against the invoice. Failed
          invoices can be planned on a new delivery.
        </p>
      )}
      <h3 className="mt-5 mb-1 text-sm font-semibold">History</h3>
      <ul className="flex flex-col gap-1 text-xs text-slate-600">
        {data.events.map((event, index) => (
          <li key={index}>{historyLine(event)}</li>
        ))}
      </ul>
      {recording !== null && <RecordStopDialog orderId={orderId} stop={recording} onClose={() => setRecording(null)} />}
      {cancelOpen && (
        <CancelDeliveryDialog onBack={() => setCancelOpen(false)} cancelling={cancel.saving} onCancel={(reason) => void cancel.run(reason)} />
      )}
    </Modal>
  );
}

function Summary({ label, children }: { label: string; children: ReactNode }) {
  return (
    <div>
      <dt className="text-xs text-slate-500">{label}</dt>
      <dd className="font-medium">{children}</dd>
    </div>
  );
}

function Assignment({ order, onChange }: { order: DeliveryOrder; onChange: (agentId: string | null, vehicleId: string | null) => void }) {
  const agents = useAgents();
  const vehicles = useVehicles();
  const offeredAgents = (agents.data ?? []).filter((agent) => agent.status === 'ACTIVE' || agent.id === order.agentId);
  const offeredVehicles = (vehicles.data ?? []).filter((vehicle) => vehicle.status === 'ACTIVE' || vehicle.id === order.vehicleId);
  const orNull = (value: string) => (value === '' ? null : value);
  return (
    <div className="grid gap-3 sm:grid-cols-2">
      <Select label="Agent" value={order.agentId ?? ''} onChange={(event) => onChange(orNull(event.target.value), order.vehicleId)}>
        <option value="">Not assigned</option>
        {offeredAgents.map((agent) => (
          <option key={agent.id} value={agent.id}>
            {agent.name}
          </option>
        ))}
      </Select>
      <Select label="Vehicle" value={order.vehicleId ?? ''} onChange={(event) => onChange(order.agentId, orNull(event.target.value))}>
        <option value="">None</option>
        {offeredVehicles.map((vehicle) => (
          <option key={vehicle.id} value={vehicle.id}>
            {vehicle.registrationNo}
          </option>
        ))}
      </Select>
    </div>
  );
}

interface StopsTableProps {
  order: DeliveryOrder;
  canRecord: boolean;
  canRemove: boolean;
  onRecord: (stop: DeliveryStop) => void;
  onRemove: (stop: DeliveryStop) => void;
}

function StopsTable({ order, canRecord, canRemove, onRecord, onRemove }: StopsTableProps) {
  return (
    // On a phone each stop stacks into a card of its own, so nothing needs scrolling sideways.
    <div className="mt-4 overflow-x-auto rounded-lg border border-slate-200">
      <table className="w-full text-sm max-sm:block">
        <thead className="bg-slate-50 text-left text-xs text-slate-600 max-sm:hidden">
          <tr>
            <th className="px-3 py-2">#</th>
            <th className="px-3 py-2">Invoice</th>
            <th className="px-3 py-2">Customer</th>
            <th className="px-3 py-2 text-right">Amount / due</th>
            <th className="px-3 py-2">Status</th>
            <th className="px-3 py-2">Proof / reason</th>
            <th className="px-3 py-2">
              <span className="sr-only">Actions</span>
            </th>
          </tr>
        </thead>
        <tbody className="max-sm:block">
          {order.items.map((stop) => (
            <tr key={stop.id} className="border-t border-slate-100 align-top max-sm:flex max-sm:flex-wrap max-sm:gap-x-2 max-sm:py-2 max-sm:first:border-t-0">
              <td className="px-3 py-2 max-sm:px-1 max-sm:py-0.5">{stop.sequence}</td>
              <td className="px-3 py-2 font-semibold max-sm:px-1 max-sm:py-0.5">{stop.invoiceNo}</td>
              <td className="px-3 py-2 max-sm:px-1 max-sm:py-0.5">
                {stop.customerName ?? 'Walk-in'}
                {(stop.phone !== null || stop.address !== null) && (
                  <small className="block text-slate-500">{[stop.phone, stop.address].filter((part) => part !== null).join(' · ')}</small>
                )}
              </td>
              <td className="px-3 py-2 text-right tabular-nums max-sm:px-1 max-sm:py-0.5 max-sm:text-left">
                {formatMoney(stop.totalAmount)}
                <small className="block text-slate-500">{`due ${formatMoney(stop.amountDue)}`}</small>
              </td>
              <td className="px-3 py-2 max-sm:px-1 max-sm:py-0.5">
                <Badge tone={STOP_TONES[stop.status] ?? 'slate'}>{stop.status}</Badge>
              </td>
              <td className="px-3 py-2 max-sm:basis-full max-sm:px-1 max-sm:py-0.5">
                <StopProof orderId={order.id} stop={stop} />
              </td>
              <td className="px-3 py-2 whitespace-nowrap max-sm:basis-full max-sm:px-1">
                {canRecord && stop.status === 'PENDING' && (
                  <Button size="sm" variant="secondary" onClick={() => onRecord(stop)}>
                    Record
                  </Button>
                )}
                {canRemove && (
                  <Button size="sm" variant="ghost" aria-label={`Remove ${stop.invoiceNo}`} title={`Remove ${stop.invoiceNo}`} onClick={() => onRemove(stop)}>
                    <Trash2 aria-hidden="true" className="size-4" />
                  </Button>
                )}
              </td>
            </tr>
          ))}
        </tbody>
      </table>
    </div>
  );
}

function StopProof({ orderId, stop }: { orderId: string; stop: DeliveryStop }) {
  const [viewing, setViewing] = useState(false);
  return (
    <div className="flex flex-col gap-0.5">
      {stop.receivedBy !== null && <span>{`Received by ${stop.receivedBy} · ${formatDateTime(stop.deliveredAt)}`}</span>}
      {stop.proofNote !== null && <span>{stop.proofNote}</span>}
      {stop.failureReason !== null && <span className="text-red-700">{stop.failureReason}</span>}
      {stop.proofType && (
        <button type="button" className="inline-flex items-center gap-1 text-xs text-brand-700 underline" onClick={() => setViewing(true)}>
          <Image aria-hidden="true" className="size-3" />
          View proof image
        </button>
      )}
      {viewing && <ProofDialog orderId={orderId} stop={stop} onClose={() => setViewing(false)} />}
    </div>
  );
}

export interface CancelDeliveryDialogProps {
  onBack: () => void;
  cancelling: boolean;
  onCancel: (reason: string) => void;
}

export function CancelDeliveryDialog({ onBack, cancelling, onCancel }: CancelDeliveryDialogProps) {
  const [reason, setReason] = useState('');
  const footer = (
    <>
      <Button variant="secondary" onClick={onBack}>
        Back
      </Button>
      <Button variant="danger" disabled={reason.trim() === ''} loading={cancelling} onClick={() => onCancel(reason)}>
        Cancel delivery
      </Button>
    </>
  );
  return (
    <Modal open title="Cancel delivery" onClose={onBack} footer={footer}>
      <Input
        label="Reason"
        required
        hint="Invoices go back to the list awaiting delivery"
        value={reason}
        onChange={(event) => setReason(event.target.value)}
      />
    </Modal>
  );
}
