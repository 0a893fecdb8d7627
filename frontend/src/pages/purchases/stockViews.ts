import { STOCK_KEY } from '../../core/pickers';

/**
 * Everything that shows stock: balances, batches, movements, expiry alerts and a product's
 * purchase history. Receiving or returning goods changes them all.
 */
export const STOCK_VIEW_KEYS = [
  STOCK_KEY,
  ['/inventory/batches'],
  ['/inventory/movements'],
  ['/inventory/expiry-alerts'],
  ['purchase-history'],
] as const;
