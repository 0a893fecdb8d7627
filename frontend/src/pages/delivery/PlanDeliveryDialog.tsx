import { useState } from 'react';
import { formatDate, formatMoney, today } from '../../core/format';
import { Button, EmptyState, ErrorState, Input, LoadingState, Modal, Select, useSave } from '../../core/ui';
import { BranchSelect } from './BranchSelect';
import { planDelivery, RUN_CHANGED, useAgents, usePendingInvoices, useRoutes, useVehicles, type PlanRequest } from './api';
import type { PendingInvoice } from './types';

export interface PlanDeliveryDialogProps {
  onClose: () => void;
  /** The new run, whose delivery dialog opens next. */
  onPlanned: (orderId: string) => void;
}

const orNull = (value: string) => (value === '' ? null : value);

/** Ticks or clears every listed invoice: all when not all are ticked, none otherwise. */
export function tickAll(listed: readonly PendingInvoice[], ticked: readonly string[]): string[] {
  const every = listed.length > 0 && listed.every((invoice) => ticked.includes(invoice.id));
  return every ? [] : listed.map((invoice) => invoice.id);
}

/** Toggles one invoice, keeping the others in the order they were ticked. */
export function tickOne(ticked: readonly string[], id: string): string[] {
  return ticked.includes(id) ? ticked.filter((other) => other !== id) : [...ticked, id];
}

export function PlanDeliveryDialog({ onClose, onPlanned }: PlanDeliveryDialogProps) {
  const routes = useRoutes();
  const agents = useAgents();
  const vehicles = useVehicles();
  const [branchId, setBranchId] = useState('');
  const [routeId, setRouteId] = useState('');
  const [deliveryDate, setDeliveryDate] = useState(today());
  const [agentId, setAgentId] = useState('');
  const [vehicleId, setVehicleId] = useState('');
  const [notes, setNotes] = useState('');
  const [ticked, setTicked] = useState<string[]>([]);
  const pending = usePendingInvoices(branchId, routeId);
  const save = useSave({
    save: planDelivery,
    invalidate: RUN_CHANGED.slice(0, 2),
    savedText: 'Delivery planned',
    onSaved: (created) => onPlanned(created.id),
  });

  const activeRoutes = (routes.data ?? []).filter((route) => route.status === 'ACTIVE');
  const activeAgents = (agents.data ?? []).filter((agent) => agent.status === 'ACTIVE').sort((a, b) => a.name.localeCompare(b.name));
  const activeVehicles = (vehicles.data ?? [])
    .filter((vehicle) => vehicle.status === 'ACTIVE')
    .sort((a, b) => a.registrationNo.localeCompare(b.registrationNo));
  const listed = pending.data ?? [];

  const request = (): PlanRequest => ({
    branchId: orNull(branchId),
    routeId: orNull(routeId),
    agentId: orNull(agentId),
    vehicleId: orNull(vehicleId),
    deliveryDate,
    notes: notes.trim() === '' ? null : notes,
    invoiceIds: ticked,
  });

  const footer = (
    <>
      <Button variant="secondary" onClick={onClose}>
        Cancel
      </Button>
      <Button disabled={ticked.length === 0} loading={save.saving} onClick={() => void save.run(request())}>
        {`Create with ${ticked.length} invoice(s)`}
      </Button>
    </>
  );

  return (
    <Modal open wide title="Plan delivery" onClose={onClose} footer={footer}>
      <div className="grid gap-3 sm:grid-cols-3">
        <BranchSelect
          value={branchId}
          onChange={(next) => {
            setBranchId(next);
            setTicked([]);
          }}
        />
        <Select
          label="Route"
          hint="With a route, only its customers are listed, in stop order"
          value={routeId}
          onChange={(event) => {
            setRouteId(event.target.value);
            setTicked([]);
          }}
        >
          <option value="">No route</option>
          {activeRoutes.map((route) => (
            <option key={route.id} value={route.id}>
              {`${route.code} - ${route.name}`}
            </option>
          ))}
        </Select>
        <Input label="Delivery date" type="date" value={deliveryDate} onChange={(event) => setDeliveryDate(event.target.value)} />
        <Select label="Agent" hint="Needed before dispatch" value={agentId} onChange={(event) => setAgentId(event.target.value)}>
          <option value="">Assign later</option>
          {activeAgents.map((agent) => (
            <option key={agent.id} value={agent.id}>
              {agent.name}
            </option>
          ))}
        </Select>
        <Select label="Vehicle" value={vehicleId} onChange={(event) => setVehicleId(event.target.value)}>
          <option value="">None</option>
          {activeVehicles.map((vehicle) => (
            <option key={vehicle.id} value={vehicle.id}>
              {vehicle.registrationNo}
            </option>
          ))}
        </Select>
        <Input label="Notes" value={notes} onChange={(event) => setNotes(event.target.value)} />
      </div>
      <h3 className="mt-5 mb-2 text-sm font-semibold">Posted invoices awaiting delivery</h3>
      {pending.error ? (
        <ErrorState error={pending.error} onRetry={() => void pending.refetch()} />
      ) : pending.isLoading ? (
        <LoadingState />
      ) : listed.length === 0 ? (
        <EmptyState title="Nothing to deliver" description="Every posted invoice is already on a delivery." />
      ) : (
        <PendingTable listed={listed} ticked={ticked} onTick={setTicked} />
      )}
    </Modal>
  );
}

function PendingTable({ listed, ticked, onTick }: { listed: PendingInvoice[]; ticked: string[]; onTick: (next: string[]) => void }) {
  const every = listed.every((invoice) => ticked.includes(invoice.id));
  return (
    <div className="max-h-72 overflow-auto rounded-lg border border-slate-200">
      <table className="w-full text-sm">
        <thead className="sticky top-0 bg-slate-50 text-left text-xs text-slate-600">
          <tr>
            <th className="w-8 px-3 py-2">
              <input type="checkbox" aria-label="Select all" checked={every} onChange={() => onTick(tickAll(listed, ticked))} />
            </th>
            <th className="px-3 py-2">Invoice</th>
            <th className="px-3 py-2">Date</th>
            <th className="px-3 py-2">Customer</th>
            <th className="px-3 py-2 text-right">Amount</th>
          </tr>
        </thead>
        <tbody>
          {listed.map((invoice) => (
            <tr key={invoice.id} className="border-t border-slate-100">
              <td className="px-3 py-2">
                <input
                  type="checkbox"
                  aria-label={`Select ${invoice.documentNo}`}
                  checked={ticked.includes(invoice.id)}
                  onChange={() => onTick(tickOne(ticked, invoice.id))}
                />
              </td>
              <td className="px-3 py-2">{invoice.documentNo}</td>
              <td className="px-3 py-2">{formatDate(invoice.invoiceDate)}</td>
              <td className="px-3 py-2">
                {invoice.customerName ?? 'Walk-in'}
                {invoice.routeSequence !== null && <small className="ml-2 text-slate-500">{`stop ${invoice.routeSequence}`}</small>}
              </td>
              <td className="px-3 py-2 text-right tabular-nums">{formatMoney(invoice.totalAmount)}</td>
            </tr>
          ))}
        </tbody>
      </table>
    </div>
  );
}
