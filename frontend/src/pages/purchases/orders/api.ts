import { useQuery } from '@tanstack/react-query';
import { api, type ApiError } from '../../../core/api';
import type { Paged } from '../../../core/ui';
import type { PurchaseOrder, PurchaseOrderRow } from '../types';
import type { OrderRequest } from './orderRequest';

export const PURCHASE_ORDERS_PATH = '/purchase-orders';

export const purchaseOrderKeys = {
  /** The register's pages, every order, and every supplier's open orders. */
  all: [PURCHASE_ORDERS_PATH] as const,
  detail: (id: string) => [PURCHASE_ORDERS_PATH, id] as const,
  open: (supplierId: string) => [PURCHASE_ORDERS_PATH, 'open', supplierId] as const,
};

/** Orders that goods can still be received against. */
const OPEN_STATUSES: ReadonlySet<string> = new Set(['APPROVED', 'PARTIALLY_RECEIVED']);
const OPEN_ORDERS_SIZE = 100;

const orderPath = (id: string) => `${PURCHASE_ORDERS_PATH}/${id}`;

export async function readPurchaseOrder(id: string, signal?: AbortSignal): Promise<PurchaseOrder> {
  return (await api.get<PurchaseOrder>(orderPath(id), signal === undefined ? {} : { signal })).data;
}

export function usePurchaseOrder(id: string | null) {
  return useQuery<PurchaseOrder, ApiError>({
    queryKey: purchaseOrderKeys.detail(id ?? ''),
    queryFn: ({ signal }) => readPurchaseOrder(id ?? '', signal),
    enabled: id !== null,
  });
}

/** A supplier's approved or part-received orders, in the service's order; read once a supplier is chosen. */
export function useOpenOrders(supplierId: string) {
  return useQuery<PurchaseOrderRow[], ApiError>({
    queryKey: purchaseOrderKeys.open(supplierId),
    queryFn: async ({ signal }) => {
      const params = { supplierId, size: OPEN_ORDERS_SIZE };
      const page = (await api.get<Paged<PurchaseOrderRow>>(PURCHASE_ORDERS_PATH, { params, signal })).data;
      return page.items.filter((order) => OPEN_STATUSES.has(order.status));
    },
    enabled: supplierId !== '',
  });
}

/** A new order; the key makes a retried save the same order to the service. */
export async function createPurchaseOrder(request: OrderRequest, idempotencyKey: string): Promise<void> {
  await api.post(PURCHASE_ORDERS_PATH, request, { headers: { 'Idempotency-Key': idempotencyKey } });
}

export async function updatePurchaseOrder(id: string, request: OrderRequest): Promise<void> {
  await api.put(orderPath(id), request);
}

export type OrderAction = 'approve' | 'cancel' | 'close';

export async function actOnPurchaseOrder(id: string, action: OrderAction): Promise<void> {
  await api.post(`${orderPath(id)}/${action}`);
}
