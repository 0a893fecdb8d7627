import { BookOpen, Landmark, Library, ListTree, Scale } from 'lucide-react';
import type { Screen } from '../../core/routes';

// Screens still to be built: their menu items lead to "Page not found." until a page is given.
export const accountingScreens: readonly Screen[] = [
  {
    path: 'accounting/vouchers',
    anyOf: ['ACCOUNTING_VIEW'],
    page: null,
    menu: { label: 'Day book', icon: BookOpen, section: 'Accounts', order: 10 },
  },
  {
    path: 'accounting/ledger',
    anyOf: ['ACCOUNTING_VIEW'],
    page: null,
    menu: { label: 'Ledgers and books', icon: Library, section: 'Accounts', order: 20 },
  },
  {
    // Payment staff may open the chart to pick accounts, though the menu offers it to accountants.
    path: 'accounting/accounts',
    anyOf: ['ACCOUNTING_VIEW', 'PAYMENT_VIEW'],
    page: null,
    menu: { label: 'Chart of accounts', icon: ListTree, section: 'Accounts', order: 30, anyOf: ['ACCOUNTING_VIEW'] },
  },
  {
    path: 'accounting/reports',
    anyOf: ['FINANCIAL_REPORT_VIEW'],
    page: null,
    menu: { label: 'Financial statements', icon: Landmark, section: 'Accounts', order: 40 },
  },
  {
    path: 'accounting/reconciliation',
    anyOf: ['ACCOUNTING_VIEW'],
    page: null,
    menu: { label: 'Reconciliation', icon: Scale, section: 'Accounts', order: 50 },
  },
];
