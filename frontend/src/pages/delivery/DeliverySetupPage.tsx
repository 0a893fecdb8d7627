import { Plus, Truck } from 'lucide-react';
import { useState } from 'react';
import { useAuth } from '../../core/auth';
import { EMPTY_MARK } from '../../core/format';
import { Button, Card, DataTable, PageHeader, StatusBadge, type Column } from '../../core/ui';
import { useAgents, useRoutes, useVehicles } from './api';
import { AgentDialog, VehicleDialog } from './FleetDialogs';
import { RouteDialog } from './RouteDialog';
import type { DeliveryAgent, DeliveryRoute, Vehicle } from './types';

const ROUTE_COLUMNS: Column<DeliveryRoute>[] = [
  { key: 'code', header: 'Code', render: (row) => <span className="font-semibold">{row.code}</span> },
  { key: 'name', header: 'Name', render: (row) => row.name },
  { key: 'branch', header: 'Branch', render: (row) => row.branchName ?? EMPTY_MARK },
  { key: 'stops', header: 'Stops', align: 'right', render: (row) => row.stopCount },
  { key: 'status', header: 'Status', render: (row) => <StatusBadge status={row.status} /> },
];

const AGENT_COLUMNS: Column<DeliveryAgent>[] = [
  { key: 'name', header: 'Name', render: (row) => <span className="font-semibold">{row.name}</span> },
  { key: 'phone', header: 'Phone', render: (row) => row.phone ?? EMPTY_MARK },
  { key: 'login', header: 'Login', render: (row) => row.username ?? EMPTY_MARK },
  { key: 'status', header: 'Status', render: (row) => <StatusBadge status={row.status} /> },
];

const VEHICLE_COLUMNS: Column<Vehicle>[] = [
  { key: 'registrationNo', header: 'Registration', render: (row) => <span className="font-semibold">{row.registrationNo}</span> },
  { key: 'description', header: 'Description', render: (row) => row.description ?? EMPTY_MARK },
  { key: 'status', header: 'Status', render: (row) => <StatusBadge status={row.status} /> },
];

type OpenDialog =
  | { kind: 'none' }
  | { kind: 'route'; id: string | null }
  | { kind: 'agent'; agent: DeliveryAgent | null }
  | { kind: 'vehicle'; vehicle: Vehicle | null };

export function DeliverySetupPage() {
  const { can } = useAuth();
  const manage = can('DELIVERY_MANAGE');
  const routes = useRoutes();
  const agents = useAgents();
  const vehicles = useVehicles();
  const [open, setOpen] = useState<OpenDialog>({ kind: 'none' });
  const close = () => setOpen({ kind: 'none' });
  const add = (label: string, icon: typeof Plus, next: OpenDialog) => {
    if (!manage) return undefined;
    const Icon = icon;
    return (
      <Button size="sm" onClick={() => setOpen(next)}>
        <Icon aria-hidden="true" className="size-4" />
        {label}
      </Button>
    );
  };

  return (
    <div>
      <PageHeader title="Routes and fleet" description="Delivery routes with their customer stops, delivery agents and vehicles." />
      <div className="flex flex-col gap-4">
        <Card title="Routes" actions={add('Route', Plus, { kind: 'route', id: null })}>
          <DataTable
            columns={ROUTE_COLUMNS}
            data={routes.data}
            rowKey={(row) => row.id}
            isLoading={routes.isLoading}
            error={routes.error}
            onRetry={() => void routes.refetch()}
            onRowClick={(row) => setOpen({ kind: 'route', id: row.id })}
            emptyTitle="No routes"
          />
        </Card>
        <div className="grid gap-4 lg:grid-cols-2">
          <Card title="Delivery agents" actions={add('Agent', Plus, { kind: 'agent', agent: null })}>
            <DataTable
              columns={AGENT_COLUMNS}
              data={agents.data}
              rowKey={(row) => row.id}
              isLoading={agents.isLoading}
              error={agents.error}
              onRetry={() => void agents.refetch()}
              onRowClick={manage ? (row) => setOpen({ kind: 'agent', agent: row }) : undefined}
              emptyTitle="No agents"
            />
          </Card>
          <Card title="Vehicles" actions={add('Vehicle', Truck, { kind: 'vehicle', vehicle: null })}>
            <DataTable
              columns={VEHICLE_COLUMNS}
              data={vehicles.data}
              rowKey={(row) => row.id}
              isLoading={vehicles.isLoading}
              error={vehicles.error}
              onRetry={() => void vehicles.refetch()}
              onRowClick={manage ? (row) => setOpen({ kind: 'vehicle', vehicle: row }) : undefined}
              emptyTitle="No vehicles"
            />
          </Card>
        </div>
      </div>
      {open.kind === 'route' && <RouteDialog routeId={open.id} readOnly={!manage} onClose={close} />}
      {open.kind === 'agent' && <AgentDialog agent={open.agent} onClose={close} />}
      {open.kind === 'vehicle' && <VehicleDialog vehicle={open.vehicle} onClose={close} />}
    </div>
  );
}
