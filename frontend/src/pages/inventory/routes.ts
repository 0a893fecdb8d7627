import { ArrowLeftRight, Boxes, CalendarClock, ClipboardCheck, ScrollText, SlidersHorizontal } from 'lucide-react';
import type { Screen } from '../../core/routes';

// Screens still to be built: their menu items lead to "Page not found." until a page is given.
export const inventoryScreens: readonly Screen[] = [
  {
    path: 'inventory/stock',
    anyOf: ['INVENTORY_VIEW'],
    page: null,
    menu: { label: 'Stock', icon: Boxes, section: 'Inventory', order: 10 },
  },
  {
    path: 'inventory/expiry',
    anyOf: ['INVENTORY_VIEW'],
    page: null,
    menu: { label: 'Expiry alerts', icon: CalendarClock, section: 'Inventory', order: 20 },
  },
  {
    path: 'inventory/transfers',
    anyOf: ['INVENTORY_VIEW'],
    page: null,
    menu: { label: 'Transfers', icon: ArrowLeftRight, section: 'Inventory', order: 30 },
  },
  {
    path: 'inventory/adjustments',
    anyOf: ['INVENTORY_VIEW'],
    page: null,
    menu: { label: 'Adjustments', icon: SlidersHorizontal, section: 'Inventory', order: 40 },
  },
  {
    path: 'inventory/counts',
    anyOf: ['INVENTORY_VIEW'],
    page: null,
    menu: { label: 'Stock counts', icon: ClipboardCheck, section: 'Inventory', order: 50 },
  },
  {
    path: 'inventory/ledger',
    anyOf: ['INVENTORY_VIEW'],
    page: null,
    menu: { label: 'Stock ledger', icon: ScrollText, section: 'Inventory', order: 60 },
  },
];
