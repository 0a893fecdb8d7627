import { useQuery } from '@tanstack/react-query';
import { api, type ApiError } from '../../core/api';
import type { Paged } from '../../core/ui';
import type {
  DeliveryAgent,
  DeliveryOrder,
  DeliveryOrderSummary,
  DeliveryRoute,
  OrderStatus,
  PendingInvoice,
  StopOutcome,
  Vehicle,
} from './types';

export const ORDERS_PATH = '/delivery/orders';
export const PENDING_PATH = '/delivery/pending-invoices';
export const ROUTES_PATH = '/delivery/routes';
export const AGENTS_PATH = '/delivery/agents';
export const VEHICLES_PATH = '/delivery/vehicles';
const NOTIFICATIONS_PATH = '/notifications';

export const deliveryKeys = {
  orders: [ORDERS_PATH] as const,
  list: (status: string, from: string) => [ORDERS_PATH, status, from] as const,
  order: (id: string) => [ORDERS_PATH, id] as const,
  pending: [PENDING_PATH] as const,
  pendingFor: (branchId: string, routeId: string) => [PENDING_PATH, branchId, routeId] as const,
  routes: [ROUTES_PATH] as const,
  route: (id: string) => [ROUTES_PATH, id] as const,
  agents: [AGENTS_PATH] as const,
  vehicles: [VEHICLES_PATH] as const,
  customerOptions: ['/customers', 'route-options'] as const,
  userOptions: ['/users', 'agent-options'] as const,
};

/** What every change of a run refreshes. */
export const RUN_CHANGED = [deliveryKeys.orders, deliveryKeys.pending, [NOTIFICATIONS_PATH]] as const;

const orderPath = (id: string) => `${ORDERS_PATH}/${id}`;
const stopPath = (orderId: string, itemId: string) => `${orderPath(orderId)}/items/${itemId}`;
const chosen = (value: string) => (value === '' ? undefined : value);

export function useDeliveryOrders(status: '' | OrderStatus, from: string) {
  return useQuery<DeliveryOrderSummary[], ApiError>({
    queryKey: deliveryKeys.list(status, from),
    queryFn: async ({ signal }) =>
      (await api.get<DeliveryOrderSummary[]>(ORDERS_PATH, { params: { status: chosen(status), from: chosen(from) }, signal })).data,
  });
}

export function useDeliveryOrder(id: string | null) {
  return useQuery<DeliveryOrder, ApiError>({
    queryKey: deliveryKeys.order(id ?? ''),
    queryFn: async ({ signal }) => (await api.get<DeliveryOrder>(orderPath(id ?? ''), { signal })).data,
    enabled: id !== null,
  });
}

export function usePendingInvoices(branchId: string, routeId: string) {
  return useQuery<PendingInvoice[], ApiError>({
    queryKey: deliveryKeys.pendingFor(branchId, routeId),
    queryFn: async ({ signal }) =>
      (await api.get<PendingInvoice[]>(PENDING_PATH, { params: { branchId: chosen(branchId), routeId: chosen(routeId) }, signal }))
        .data,
  });
}

function useArray<Item>(key: readonly unknown[], path: string) {
  return useQuery<Item[], ApiError>({
    queryKey: key,
    queryFn: async ({ signal }) => (await api.get<Item[]>(path, { signal })).data,
  });
}

export const useRoutes = () => useArray<DeliveryRoute>(deliveryKeys.routes, ROUTES_PATH);
export const useAgents = () => useArray<DeliveryAgent>(deliveryKeys.agents, AGENTS_PATH);
export const useVehicles = () => useArray<Vehicle>(deliveryKeys.vehicles, VEHICLES_PATH);

export function useRoute(id: string | null) {
  return useQuery<DeliveryRoute, ApiError>({
    queryKey: deliveryKeys.route(id ?? ''),
    queryFn: async ({ signal }) => (await api.get<DeliveryRoute>(`${ROUTES_PATH}/${id ?? ''}`, { signal })).data,
    enabled: id !== null,
  });
}

export interface NamedOption {
  id: string;
  name: string;
}

/** The first 200 active customers by name, offered as route stops. */
export function useCustomerOptions() {
  return useQuery<NamedOption[], ApiError>({
    queryKey: deliveryKeys.customerOptions,
    queryFn: async ({ signal }) => {
      const params = { status: 'ACTIVE', size: 200, sort: 'name,asc' };
      return (await api.get<Paged<NamedOption>>('/customers', { params, signal })).data.items;
    },
  });
}

export interface UserOption {
  id: string;
  fullName: string;
  username: string;
}

/** The first 200 users, offered as agents' logins. */
export function useUserOptions(enabled: boolean) {
  return useQuery<UserOption[], ApiError>({
    queryKey: deliveryKeys.userOptions,
    queryFn: async ({ signal }) => (await api.get<Paged<UserOption>>('/users', { params: { size: 200 }, signal })).data.items,
    enabled,
  });
}

export interface PlanRequest {
  branchId: string | null;
  routeId: string | null;
  agentId: string | null;
  vehicleId: string | null;
  deliveryDate: string;
  notes: string | null;
  invoiceIds: string[];
}

export async function planDelivery(request: PlanRequest): Promise<{ id: string }> {
  return (await api.post<{ id: string }>(ORDERS_PATH, request)).data;
}

export async function assignDelivery(id: string, agentId: string | null, vehicleId: string | null): Promise<void> {
  await api.post(`${orderPath(id)}/assign`, { agentId, vehicleId });
}

export type RunMove = 'dispatch' | 'complete';

export async function moveDelivery(id: string, move: RunMove): Promise<void> {
  await api.post(`${orderPath(id)}/${move}`);
}

export async function cancelDelivery(id: string, reason: string): Promise<void> {
  await api.post(`${orderPath(id)}/cancel`, { reason });
}

export async function removeStop(orderId: string, itemId: string): Promise<void> {
  await api.delete(stopPath(orderId, itemId));
}

export interface StopRecord {
  status: StopOutcome;
  receivedBy: string | null;
  proofNote: string | null;
  failureReason: string | null;
}

export async function recordStop(orderId: string, itemId: string, record: StopRecord): Promise<void> {
  await api.post(`${stopPath(orderId, itemId)}/status`, record);
}

/** The proof image as its bytes; the service recognises the type from them. */
export async function uploadProof(orderId: string, itemId: string, file: Blob): Promise<void> {
  const bytes = await file.arrayBuffer();
  await api.post(`${stopPath(orderId, itemId)}/proof`, bytes, {
    headers: { 'Content-Type': file.type === '' ? 'application/octet-stream' : file.type },
  });
}

export async function fetchProof(orderId: string, itemId: string): Promise<Blob> {
  const response = await api.get<ArrayBuffer>(`${stopPath(orderId, itemId)}/proof`, { responseType: 'arraybuffer' });
  const type = response.headers['content-type'];
  return new Blob([response.data], { type: typeof type === 'string' ? type : 'application/octet-stream' });
}

type SetupBody = Record<string, unknown>;

/** POST for a new record, PUT for an existing one. */
export async function saveSetup(path: string, id: string | null, body: SetupBody): Promise<void> {
  if (id === null) {
    await api.post(path, body);
    return;
  }
  await api.put(`${path}/${id}`, body);
}
