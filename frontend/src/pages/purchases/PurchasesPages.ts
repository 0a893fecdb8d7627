// The purchase registers: one separately loaded module for the three screens.
export { PurchaseInvoicesPage } from './invoices/PurchaseInvoicesPage';
export { PurchaseOrdersPage } from './orders/PurchaseOrdersPage';
export { PurchaseReturnsPage } from './returns/PurchaseReturnsPage';
