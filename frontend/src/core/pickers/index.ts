// The choices several areas offer: customers, suppliers and products (and their batches later).
export {
  ACTIVE_CUSTOMERS_KEY,
  ACTIVE_CUSTOMERS_LIMIT,
  CUSTOMERS_PATH,
  useActiveCustomers,
  type CustomerOption,
} from './activeCustomers';
export {
  CUSTOMER_PLACEHOLDER,
  CustomerPicker,
  customerText,
  matchingCustomers,
  NO_CUSTOMER_TEXT,
  searchesService,
  type CustomerPickerProps,
} from './CustomerPicker';
export { ACTIVE_SUPPLIERS_KEY, useActiveSuppliers, type SupplierOption } from '../ui/activeSuppliers';
export { ProductPicker, PRODUCT_PICKER_KEY, type ProductPick, type ProductPickerProps } from '../ui/ProductPicker';
export { WarehouseSelect, type WarehouseSelectProps } from '../ui/WarehouseSelect';
export { batchStockKey, batchStockQuery, STOCK_KEY, STOCK_PATH, type BatchStockRow } from './stock';
export { BatchPicker, NO_BATCH_STOCK_TEXT, NO_WAREHOUSE_TEXT, type BatchPick, type BatchPickerProps } from './BatchPicker';
export { daysToExpiry, expiryNote, isExpired, NEAR_EXPIRY_DAYS } from './expiry';
