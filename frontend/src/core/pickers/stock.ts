import { queryOptions } from '@tanstack/react-query';
import type { ApiError } from '../api/apiError';
import { api } from '../api/client';

/** Stock by product, warehouse and batch: every stock query (and the batch picker) sits under it. */
export const STOCK_PATH = '/inventory/stock';
export const STOCK_KEY = [STOCK_PATH] as const;

/** One product's batches in one warehouse (the batch picker and the batch override). */
export const batchStockKey = (productId: string, warehouseId: string) => [STOCK_PATH, productId, warehouseId] as const;

/** A row of GET /inventory/stock/{productId}. Quantities are in base units, as decimal text. */
export interface BatchStockRow {
  warehouseId: string;
  warehouse: string;
  batchId: string;
  batchNo: string;
  expiryDate: string | null;
  onHand: string | number;
  reserved: string | number;
  available: string | number;
  status: 'ACTIVE' | 'QUARANTINED' | 'BLOCKED';
}

/** One product's batches in one warehouse; asked for only once a warehouse is chosen. */
export const batchStockQuery = (productId: string, warehouseId: string) =>
  queryOptions<BatchStockRow[], ApiError>({
    queryKey: batchStockKey(productId, warehouseId),
    queryFn: async ({ signal }) =>
      (await api.get<BatchStockRow[]>(`${STOCK_PATH}/${productId}`, { params: { warehouseId }, signal })).data,
    enabled: warehouseId !== '',
  });
