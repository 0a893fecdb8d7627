import { BookOpen, Landmark, Library, ListTree, Scale } from 'lucide-react';
import type { Screen } from '../../core/routes';

const accountingPages = () => import('./AccountingPages');

export const accountingScreens: readonly Screen[] = [
  {
    path: 'accounting/vouchers',
    anyOf: ['ACCOUNTING_VIEW'],
    page: { load: () => accountingPages().then((module) => module.VouchersPage) },
    menu: { label: 'Day book', icon: BookOpen, section: 'Accounts', order: 10 },
  },
  {
    path: 'accounting/ledger',
    anyOf: ['ACCOUNTING_VIEW'],
    page: { load: () => accountingPages().then((module) => module.LedgerPage) },
    menu: { label: 'Ledgers and books', icon: Library, section: 'Accounts', order: 20 },
  },
  {
    // Payment staff may open the chart to pick accounts, though the menu offers it to accountants.
    path: 'accounting/accounts',
    anyOf: ['ACCOUNTING_VIEW', 'PAYMENT_VIEW'],
    page: { load: () => accountingPages().then((module) => module.ChartOfAccountsPage) },
    menu: { label: 'Chart of accounts', icon: ListTree, section: 'Accounts', order: 30, anyOf: ['ACCOUNTING_VIEW'] },
  },
  {
    path: 'accounting/reports',
    anyOf: ['FINANCIAL_REPORT_VIEW'],
    page: { load: () => accountingPages().then((module) => module.FinancialReportsPage) },
    menu: { label: 'Financial statements', icon: Landmark, section: 'Accounts', order: 40 },
  },
  {
    path: 'accounting/reconciliation',
    anyOf: ['ACCOUNTING_VIEW'],
    page: { load: () => accountingPages().then((module) => module.BooksHealthPage) },
    menu: { label: 'Reconciliation', icon: Scale, section: 'Accounts', order: 50 },
  },
];
