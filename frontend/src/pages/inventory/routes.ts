import { ArrowLeftRight, Boxes, CalendarClock, ClipboardCheck, ScrollText, SlidersHorizontal } from 'lucide-react';
import type { Screen } from '../../core/routes';

const inventoryPages = () => import('./InventoryPages');
const stockDocumentsPages = () => import('./StockDocumentsPages');

export const inventoryScreens: readonly Screen[] = [
  {
    path: 'inventory/stock',
    anyOf: ['INVENTORY_VIEW'],
    page: { load: () => inventoryPages().then((module) => module.StockPage) },
    menu: { label: 'Stock', icon: Boxes, section: 'Inventory', order: 10 },
  },
  {
    path: 'inventory/expiry',
    anyOf: ['INVENTORY_VIEW'],
    page: { load: () => inventoryPages().then((module) => module.ExpiryAlertsPage) },
    menu: { label: 'Expiry alerts', icon: CalendarClock, section: 'Inventory', order: 20 },
  },
  {
    path: 'inventory/transfers',
    anyOf: ['INVENTORY_VIEW'],
    page: { load: () => stockDocumentsPages().then((module) => module.StockTransfersPage) },
    menu: { label: 'Transfers', icon: ArrowLeftRight, section: 'Inventory', order: 30 },
  },
  {
    path: 'inventory/adjustments',
    anyOf: ['INVENTORY_VIEW'],
    page: { load: () => stockDocumentsPages().then((module) => module.StockAdjustmentsPage) },
    menu: { label: 'Adjustments', icon: SlidersHorizontal, section: 'Inventory', order: 40 },
  },
  {
    path: 'inventory/counts',
    anyOf: ['INVENTORY_VIEW'],
    page: { load: () => stockDocumentsPages().then((module) => module.StockCountsPage) },
    menu: { label: 'Stock counts', icon: ClipboardCheck, section: 'Inventory', order: 50 },
  },
  {
    path: 'inventory/ledger',
    anyOf: ['INVENTORY_VIEW'],
    page: { load: () => inventoryPages().then((module) => module.MovementsPage) },
    menu: { label: 'Stock ledger', icon: ScrollText, section: 'Inventory', order: 60 },
  },
];
