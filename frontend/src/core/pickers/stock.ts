/** Stock by product, warehouse and batch: every stock query (and the batch picker) sits under it. */
export const STOCK_PATH = '/inventory/stock';
export const STOCK_KEY = [STOCK_PATH] as const;

/** One product's batches in one warehouse (the batch picker and the batch override). */
export const batchStockKey = (productId: string, warehouseId: string) => [STOCK_PATH, productId, warehouseId] as const;
