import { useQuery } from '@tanstack/react-query';
import { api, type ApiError } from '../../core/api';
import { STOCK_KEY, type BatchStockRow } from '../../core/pickers';
import { isPaged, type Paged } from '../../core/ui';
import type {
  AlertStatus,
  BatchRow,
  BatchStatus,
  ExpiryAlert,
  PurchaseHistoryRow,
  Reconciliation,
  StockAdjustment,
  StockCount,
  StockTransfer,
} from './types';

export const STOCK_LIST_PATH = '/inventory/stock';
export const MOVEMENTS_PATH = '/inventory/movements';
export const BATCHES_PATH = '/inventory/batches';
export const RECONCILIATION_PATH = '/inventory/reconciliation';
export const ALERTS_PATH = '/inventory/expiry-alerts';
export const TRANSFERS_PATH = '/stock-transfers';
export const ADJUSTMENTS_PATH = '/stock-adjustments';
export const COUNTS_PATH = '/stock-counts';

export const inventoryKeys = {
  productStock: (productId: string) => [STOCK_LIST_PATH, productId] as const,
  batches: (productId: string) => [BATCHES_PATH, productId] as const,
  purchaseHistory: (productId: string) => ['purchase-history', productId] as const,
  reconciliation: [RECONCILIATION_PATH] as const,
  movements: [MOVEMENTS_PATH] as const,
  alerts: [ALERTS_PATH] as const,
  alertsOf: (status: AlertStatus) => [ALERTS_PATH, status] as const,
  transfers: [TRANSFERS_PATH] as const,
  transfer: (id: string) => [TRANSFERS_PATH, id] as const,
  adjustments: [ADJUSTMENTS_PATH] as const,
  adjustment: (id: string) => [ADJUSTMENTS_PATH, id] as const,
  counts: [COUNTS_PATH] as const,
  count: (id: string) => [COUNTS_PATH, id] as const,
};

/** The stock views every posting step refreshes. */
export const STOCK_VIEWS = [STOCK_KEY, [BATCHES_PATH], inventoryKeys.movements, inventoryKeys.reconciliation, inventoryKeys.alerts] as const;

async function read<T>(path: string, signal: AbortSignal, params?: Record<string, string>): Promise<T> {
  return (await api.get<T>(path, { signal, ...(params !== undefined && { params }) })).data;
}

/** A register the service answers as a plain list (a page is taken as its items). */
async function readList<T>(path: string, signal: AbortSignal): Promise<T[]> {
  const answer = await read<T[] | Paged<T>>(path, signal);
  return isPaged(answer) ? answer.items : answer;
}

export const useReconciliation = () =>
  useQuery<Reconciliation, ApiError>({
    queryKey: inventoryKeys.reconciliation,
    queryFn: ({ signal }) => read(RECONCILIATION_PATH, signal),
  });

export const useProductStock = (productId: string) =>
  useQuery<BatchStockRow[], ApiError>({
    queryKey: inventoryKeys.productStock(productId),
    queryFn: ({ signal }) => read(`${STOCK_LIST_PATH}/${productId}`, signal),
  });

export const useBatches = (productId: string) =>
  useQuery<BatchRow[], ApiError>({
    queryKey: inventoryKeys.batches(productId),
    queryFn: ({ signal }) => read(BATCHES_PATH, signal, { productId }),
  });

export const usePurchaseHistory = (productId: string) =>
  useQuery<PurchaseHistoryRow[], ApiError>({
    queryKey: inventoryKeys.purchaseHistory(productId),
    queryFn: ({ signal }) => read(`/products/${productId}/purchase-history`, signal),
  });

export const useExpiryAlerts = (status: AlertStatus) =>
  useQuery<ExpiryAlert[], ApiError>({
    queryKey: inventoryKeys.alertsOf(status),
    queryFn: ({ signal }) => read(ALERTS_PATH, signal, { status }),
  });

export const useTransfers = () =>
  useQuery<StockTransfer[], ApiError>({ queryKey: inventoryKeys.transfers, queryFn: ({ signal }) => readList(TRANSFERS_PATH, signal) });
export const useTransfer = (id: string) =>
  useQuery<StockTransfer, ApiError>({ queryKey: inventoryKeys.transfer(id), queryFn: ({ signal }) => read(`${TRANSFERS_PATH}/${id}`, signal) });

export const useAdjustments = () =>
  useQuery<StockAdjustment[], ApiError>({ queryKey: inventoryKeys.adjustments, queryFn: ({ signal }) => readList(ADJUSTMENTS_PATH, signal) });
export const useAdjustment = (id: string) =>
  useQuery<StockAdjustment, ApiError>({ queryKey: inventoryKeys.adjustment(id), queryFn: ({ signal }) => read(`${ADJUSTMENTS_PATH}/${id}`, signal) });

export const useCounts = () =>
  useQuery<StockCount[], ApiError>({ queryKey: inventoryKeys.counts, queryFn: ({ signal }) => readList(COUNTS_PATH, signal) });
export const useCount = (id: string) =>
  useQuery<StockCount, ApiError>({ queryKey: inventoryKeys.count(id), queryFn: ({ signal }) => read(`${COUNTS_PATH}/${id}`, signal) });

// ---- Writes.

export async function changeBatchStatus(id: string, status: BatchStatus, reason: string | null): Promise<void> {
  await api.patch(`${BATCHES_PATH}/${id}/status`, { status, reason });
}

export async function refreshAlerts(): Promise<void> {
  await api.post(`${ALERTS_PATH}/refresh`);
}

export async function acknowledgeAlert(id: string): Promise<void> {
  await api.post(`${ALERTS_PATH}/${id}/acknowledge`);
}

export interface TransferRequest {
  fromWarehouseId: string;
  toWarehouseId: string;
  notes: string | null;
  items: Array<{ batchId: string; baseQuantity: string }>;
}

export async function createTransfer(request: TransferRequest, idempotencyKey: string): Promise<void> {
  await api.post(TRANSFERS_PATH, request, { headers: { 'Idempotency-Key': idempotencyKey } });
}

export type TransferStep = 'dispatch' | 'receive' | 'cancel';

export async function stepTransfer(id: string, step: TransferStep): Promise<void> {
  await api.post(`${TRANSFERS_PATH}/${id}/${step}`);
}

export interface AdjustmentRequest {
  warehouseId: string;
  adjustmentType: 'OPENING' | 'ADJUSTMENT';
  reason: string;
  items: Array<Record<string, string | null>>;
}

export async function createAdjustment(request: AdjustmentRequest, idempotencyKey: string): Promise<void> {
  await api.post(ADJUSTMENTS_PATH, request, { headers: { 'Idempotency-Key': idempotencyKey } });
}

export async function openCount(warehouseId: string, productId: string | null): Promise<{ id: string }> {
  return (await api.post<{ id: string }>(COUNTS_PATH, { warehouseId, productId })).data;
}

export async function saveCounts(id: string, entries: Array<{ batchId: string; countedQuantity: string }>): Promise<void> {
  await api.put(`${COUNTS_PATH}/${id}/entries`, entries);
}

export type CountStep = 'post' | 'cancel';

export async function stepCount(id: string, step: CountStep): Promise<void> {
  await api.post(`${COUNTS_PATH}/${id}/${step}`);
}
