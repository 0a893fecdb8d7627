// The accounting screens, loaded together when the first of them opens.
export { VouchersPage } from './VouchersPage';
export { ChartOfAccountsPage } from './ChartOfAccountsPage';
export { LedgerPage } from './LedgerPage';
export { FinancialReportsPage } from './FinancialReportsPage';
export { BooksHealthPage } from './BooksHealthPage';
