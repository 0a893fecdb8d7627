import { ArrowDown, ArrowUp, Trash2 } from 'lucide-react';
import { useState } from 'react';
import { Button, Input, LoadingState, Modal, Select, useSave } from '../../core/ui';
import { BranchSelect } from './BranchSelect';
import { deliveryKeys, ROUTES_PATH, saveSetup, useCustomerOptions, useRoute } from './api';
import type { DeliveryRoute, RecordStatus, RouteStop } from './types';

export interface RouteDialogProps {
  /** null: a new route. */
  routeId: string | null;
  readOnly: boolean;
  onClose: () => void;
}

/** The stops with the one at `index` swapped with its neighbour above (-1) or below (+1). */
export function moveStop(stops: readonly RouteStop[], index: number, by: -1 | 1): RouteStop[] {
  const other = index + by;
  if (other < 0 || other >= stops.length) return [...stops];
  const next = [...stops];
  [next[index], next[other]] = [next[other]!, next[index]!];
  return next;
}

const NEW_ROUTE: DeliveryRoute = {
  id: '',
  code: '',
  name: '',
  branchId: null,
  branchName: null,
  description: null,
  status: 'ACTIVE',
  stopCount: 0,
  stops: [],
};

export function RouteDialog({ routeId, readOnly, onClose }: RouteDialogProps) {
  const loaded = useRoute(routeId);
  if (routeId !== null && loaded.data === undefined) {
    return (
      <Modal open wide title="Route" onClose={onClose}>
        <LoadingState />
      </Modal>
    );
  }
  return <RouteForm route={loaded.data ?? NEW_ROUTE} isNew={routeId === null} readOnly={readOnly} onClose={onClose} />;
}

function RouteForm({ route, isNew, readOnly, onClose }: { route: DeliveryRoute; isNew: boolean; readOnly: boolean; onClose: () => void }) {
  const customers = useCustomerOptions();
  const [code, setCode] = useState(route.code);
  const [name, setName] = useState(route.name);
  const [branchId, setBranchId] = useState(route.branchId ?? '');
  const [status, setStatus] = useState<RecordStatus>(route.status);
  const [description, setDescription] = useState(route.description ?? '');
  const [stops, setStops] = useState<RouteStop[]>(route.stops ?? []);
  const [adding, setAdding] = useState('');
  const save = useSave({
    save: () =>
      saveSetup(ROUTES_PATH, isNew ? null : route.id, {
        code,
        name,
        branchId: branchId === '' ? null : branchId,
        description: description.trim() === '' ? null : description,
        status,
        stops: stops.map((stop) => ({ customerId: stop.customerId, notes: stop.notes })),
        ...(route.version !== undefined && { version: route.version }),
      }),
    invalidate: [deliveryKeys.routes],
    savedText: 'Route saved',
    onSaved: onClose,
  });

  const customerName = (stop: RouteStop) =>
    stop.customerName ?? customers.data?.find((customer) => customer.id === stop.customerId)?.name ?? stop.customerId;
  const offered = (customers.data ?? []).filter((customer) => !stops.some((stop) => stop.customerId === customer.id));

  const footer = (
    <>
      <Button variant="secondary" onClick={onClose}>
        Close
      </Button>
      {!readOnly && (
        <Button disabled={code.trim() === '' || name.trim() === ''} loading={save.saving} onClick={() => void save.run(undefined)}>
          Save
        </Button>
      )}
    </>
  );

  return (
    <Modal open wide title={isNew ? 'New route' : `Route ${route.code}`} onClose={onClose} footer={footer}>
      <fieldset disabled={readOnly} className="flex flex-col gap-3">
        <div className="grid gap-3 sm:grid-cols-4">
          <Input label="Code" required value={code} onChange={(event) => setCode(event.target.value)} />
          <Input label="Name" required value={name} onChange={(event) => setName(event.target.value)} />
          <BranchSelect value={branchId} onChange={setBranchId} />
          <Select label="Status" value={status} onChange={(event) => setStatus(event.target.value as RecordStatus)}>
            <option value="ACTIVE">ACTIVE</option>
            <option value="INACTIVE">INACTIVE</option>
          </Select>
        </div>
        <Input label="Description" value={description} onChange={(event) => setDescription(event.target.value)} />
        <h3 className="mt-2 text-sm font-semibold">Stops in visiting order</h3>
        {stops.length === 0 ? (
          <p className="text-sm text-slate-500">No stops yet.</p>
        ) : (
          <ol className="flex flex-col gap-1">
            {stops.map((stop, index) => (
              <li key={stop.customerId} className="flex items-center gap-2 rounded-lg border border-slate-200 px-3 py-1.5 text-sm">
                <span className="w-6 text-right tabular-nums text-slate-500">{index + 1}</span>
                <span className="flex-1">{customerName(stop)}</span>
                {!readOnly && (
                  <>
                    <Button size="sm" variant="ghost" aria-label="Move up" title="Move up" disabled={index === 0} onClick={() => setStops(moveStop(stops, index, -1))}>
                      <ArrowUp aria-hidden="true" className="size-4" />
                    </Button>
                    <Button
                      size="sm"
                      variant="ghost"
                      aria-label="Move down"
                      title="Move down"
                      disabled={index === stops.length - 1}
                      onClick={() => setStops(moveStop(stops, index, 1))}
                    >
                      <ArrowDown aria-hidden="true" className="size-4" />
                    </Button>
                    <Button
                      size="sm"
                      variant="ghost"
                      aria-label="Remove stop"
                      title="Remove stop"
                      onClick={() => setStops(stops.filter((other) => other.customerId !== stop.customerId))}
                    >
                      <Trash2 aria-hidden="true" className="size-4" />
                    </Button>
                  </>
                )}
              </li>
            ))}
          </ol>
        )}
        {!readOnly && (
          <div className="flex flex-wrap items-end gap-2">
            <Select label="Add customer" value={adding} onChange={(event) => setAdding(event.target.value)} className="min-w-60 flex-1">
              <option value="">Select…</option>
              {offered.map((customer) => (
                <option key={customer.id} value={customer.id}>
                  {customer.name}
                </option>
              ))}
            </Select>
            <Button
              variant="secondary"
              disabled={adding === ''}
              onClick={() => {
                setStops([...stops, { customerId: adding, notes: null }]);
                setAdding('');
              }}
            >
              Add stop
            </Button>
          </div>
        )}
      </fieldset>
    </Modal>
  );
}
