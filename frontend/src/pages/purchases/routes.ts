import { Banknote, ClipboardList, FileInput, PackageMinus } from 'lucide-react';
import type { Screen } from '../../core/routes';

// Screens still to be built: their menu items lead to "Page not found." until a page is given.
export const purchasesScreens: readonly Screen[] = [
  {
    path: 'purchases/invoices',
    anyOf: ['PURCHASE_VIEW'],
    page: null,
    menu: { label: 'Purchase invoices', icon: FileInput, section: 'Purchases', order: 10 },
  },
  {
    path: 'purchases/orders',
    anyOf: ['PURCHASE_VIEW'],
    page: null,
    menu: { label: 'Purchase orders', icon: ClipboardList, section: 'Purchases', order: 20 },
  },
  {
    path: 'purchases/returns',
    anyOf: ['PURCHASE_VIEW'],
    page: null,
    menu: { label: 'Purchase returns', icon: PackageMinus, section: 'Purchases', order: 30 },
  },
  {
    path: 'purchases/payments',
    anyOf: ['PAYMENT_VIEW', 'ACCOUNTING_VIEW'],
    page: null,
    menu: { label: 'Supplier payments', icon: Banknote, section: 'Purchases', order: 40 },
  },
];
