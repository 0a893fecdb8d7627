// The stock documents: one separately loaded module for the three screens.
export { StockAdjustmentsPage } from './StockAdjustmentsPage';
export { StockCountsPage } from './StockCountsPage';
export { StockTransfersPage } from './StockTransfersPage';
