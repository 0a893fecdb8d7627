import { BookUser, FileText, Receipt, ScanBarcode, ShoppingCart, Undo2 } from 'lucide-react';
import type { Screen } from '../../core/routes';

// The new-bill routes share one loader and one guard, so they share one page component and
// switching between them keeps the bill on screen.
const salesInvoicePage = () => import('./SalesInvoicePage').then((module) => module.SalesInvoicePage);
const salesPages = () => import('./registers/SalesPages');

export const salesScreens: readonly Screen[] = [
  {
    path: 'billing',
    anyOf: ['SALES_CREATE'],
    page: { load: () => import('./workstation/WorkstationPage').then((module) => module.WorkstationPage) },
    menu: { label: 'Billing workstation', icon: ScanBarcode, section: 'Sales', order: 10 },
  },
  {
    path: 'sales/pos',
    anyOf: ['SALES_CREATE'],
    page: { load: salesInvoicePage },
    menu: { label: 'Retail POS', icon: ShoppingCart, section: 'Sales', order: 20 },
  },
  { path: 'sales/invoices/new', anyOf: ['SALES_CREATE'], page: { load: salesInvoicePage } },
  { path: 'sales/invoices/:id', anyOf: ['SALES_VIEW'], page: { load: salesInvoicePage } },
  {
    path: 'sales/invoices',
    anyOf: ['SALES_VIEW'],
    page: { load: () => salesPages().then((module) => module.SalesInvoicesPage) },
    menu: { label: 'Sales invoices', icon: FileText, section: 'Sales', order: 40 },
  },
  {
    path: 'sales/receipts',
    anyOf: ['PAYMENT_VIEW', 'SALES_VIEW'],
    page: { load: () => salesPages().then((module) => module.ReceiptsPage) },
    menu: { label: 'Receipts', icon: Receipt, section: 'Sales', order: 50 },
  },
  {
    path: 'sales/returns',
    anyOf: ['SALES_VIEW'],
    page: { load: () => salesPages().then((module) => module.SalesReturnsPage) },
    menu: { label: 'Sales returns', icon: Undo2, section: 'Sales', order: 60 },
  },
  {
    path: 'sales/accounts',
    anyOf: ['PAYMENT_VIEW', 'ACCOUNTING_VIEW', 'SALES_VIEW'],
    page: { load: () => salesPages().then((module) => module.CustomerAccountsPage) },
    menu: { label: 'Customer accounts', icon: BookUser, section: 'Sales', order: 70 },
  },
];
