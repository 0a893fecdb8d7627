// The sales registers: one separately loaded module for the four screens.
export { SalesInvoicesPage } from './SalesInvoicesPage';
export { ReceiptsPage } from './ReceiptsPage';
export { SalesReturnsPage } from './SalesReturnsPage';
export { CustomerAccountsPage } from './CustomerAccountsPage';
