import { Banknote, ClipboardList, FileInput, PackageMinus } from 'lucide-react';
import type { Screen } from '../../core/routes';

// The new-invoice and stored-invoice routes share one loader, so they load one module.
const purchaseInvoicePage = () => import('./invoices/PurchaseInvoicePage').then((module) => module.PurchaseInvoicePage);
const purchasesPages = () => import('./PurchasesPages');

export const purchasesScreens: readonly Screen[] = [
  { path: 'purchases/invoices/new', anyOf: ['PURCHASE_CREATE'], page: { load: purchaseInvoicePage } },
  { path: 'purchases/invoices/:id', anyOf: ['PURCHASE_VIEW'], page: { load: purchaseInvoicePage } },
  {
    path: 'purchases/invoices',
    anyOf: ['PURCHASE_VIEW'],
    page: { load: () => purchasesPages().then((module) => module.PurchaseInvoicesPage) },
    menu: { label: 'Purchase invoices', icon: FileInput, section: 'Purchases', order: 10 },
  },
  {
    path: 'purchases/orders',
    anyOf: ['PURCHASE_VIEW'],
    page: { load: () => purchasesPages().then((module) => module.PurchaseOrdersPage) },
    menu: { label: 'Purchase orders', icon: ClipboardList, section: 'Purchases', order: 20 },
  },
  {
    path: 'purchases/returns',
    anyOf: ['PURCHASE_VIEW'],
    page: { load: () => purchasesPages().then((module) => module.PurchaseReturnsPage) },
    menu: { label: 'Purchase returns', icon: PackageMinus, section: 'Purchases', order: 30 },
  },
  {
    path: 'purchases/payments',
    anyOf: ['PAYMENT_VIEW', 'ACCOUNTING_VIEW'],
    page: { load: () => import('./payments/SupplierPaymentsPage').then((module) => module.SupplierPaymentsPage) },
    menu: { label: 'Supplier payments', icon: Banknote, section: 'Purchases', order: 40 },
  },
];
