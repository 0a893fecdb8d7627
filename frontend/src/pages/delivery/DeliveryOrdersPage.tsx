import { Plus } from 'lucide-react';
import { useState } from 'react';
import { useAuth } from '../../core/auth';
import { EMPTY_MARK, codeText, formatDate } from '../../core/format';
import { Button, Card, DataTable, FilterSelect, Input, PageHeader, StatusBadge, type Column, type FilterOption } from '../../core/ui';
import { useDeliveryOrders } from './api';
import { DeliveryDialog } from './DeliveryDialog';
import { PlanDeliveryDialog } from './PlanDeliveryDialog';
import { ORDER_STATUSES, type DeliveryOrderSummary, type OrderStatus } from './types';

const STATUSES: FilterOption<'' | OrderStatus>[] = [
  { value: '', label: 'All statuses' },
  ...ORDER_STATUSES.map((code) => ({ value: code, label: codeText(code) })),
];

/** "agent · vehicle", leaving out the missing one; an em dash when both are. */
export function agentAndVehicle(row: Pick<DeliveryOrderSummary, 'agentName' | 'vehicleNo'>): string {
  const parts = [row.agentName, row.vehicleNo].filter((part): part is string => part !== null && part !== '');
  return parts.length === 0 ? EMPTY_MARK : parts.join(' · ');
}

const COLUMNS: Column<DeliveryOrderSummary>[] = [
  { key: 'documentNo', header: 'Delivery', render: (row) => <span className="font-semibold">{row.documentNo}</span> },
  { key: 'deliveryDate', header: 'Date', render: (row) => formatDate(row.deliveryDate) },
  { key: 'route', header: 'Route', render: (row) => row.routeName ?? EMPTY_MARK },
  { key: 'agent', header: 'Agent / vehicle', render: agentAndVehicle },
  { key: 'stops', header: 'Stops', align: 'right', render: (row) => row.stops },
  { key: 'outcomes', header: 'Delivered / partial / failed', align: 'right', render: (row) => `${row.delivered} / ${row.partial} / ${row.failed}` },
  { key: 'status', header: 'Status', render: (row) => <StatusBadge status={row.status} /> },
];

type OpenDialog = { kind: 'none' } | { kind: 'plan' } | { kind: 'order'; id: string };

export function DeliveryOrdersPage() {
  const { can } = useAuth();
  const [status, setStatus] = useState<'' | OrderStatus>('');
  const [from, setFrom] = useState('');
  const [open, setOpen] = useState<OpenDialog>({ kind: 'none' });
  const orders = useDeliveryOrders(status, from);
  const close = () => setOpen({ kind: 'none' });

  return (
    <div>
      <PageHeader
        title="Deliveries"
        description="Group posted invoices into delivery runs, dispatch them and record proof of delivery. Stock and sales were recorded at billing and are not changed here."
        actions={
          can('DELIVERY_MANAGE') ? (
            <Button onClick={() => setOpen({ kind: 'plan' })}>
              <Plus aria-hidden="true" className="size-4" />
              Plan delivery
            </Button>
          ) : undefined
        }
      />
      <Card>
        <div className="mb-3 flex flex-wrap items-end gap-3">
          <FilterSelect label="Status" options={STATUSES} value={status} onChange={setStatus} />
          <Input label="From date" type="date" value={from} onChange={(event) => setFrom(event.target.value)} className="w-44" />
        </div>
        <DataTable
          columns={COLUMNS}
          data={orders.data}
          rowKey={(row) => row.id}
          isLoading={orders.isLoading}
          error={orders.error}
          onRetry={() => void orders.refetch()}
          onRowClick={(row) => setOpen({ kind: 'order', id: row.id })}
          emptyTitle="No deliveries"
        />
      </Card>
      {open.kind === 'plan' && <PlanDeliveryDialog onClose={close} onPlanned={(id) => setOpen({ kind: 'order', id })} />}
      {open.kind === 'order' && <DeliveryDialog orderId={open.id} onClose={close} />}
    </div>
  );
}
