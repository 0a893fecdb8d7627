import { Route, Truck } from 'lucide-react';
import type { Screen } from '../../core/routes';

// Screens still to be built: their menu items lead to "Page not found." until a page is given.
export const deliveryScreens: readonly Screen[] = [
  {
    path: 'delivery/orders',
    anyOf: ['DELIVERY_VIEW', 'DELIVERY_MANAGE', 'DELIVERY_UPDATE'],
    page: null,
    menu: { label: 'Deliveries', icon: Truck, section: 'Delivery', order: 10 },
  },
  {
    path: 'delivery/setup',
    anyOf: ['DELIVERY_VIEW', 'DELIVERY_MANAGE'],
    page: null,
    menu: { label: 'Routes and fleet', icon: Route, section: 'Delivery', order: 20 },
  },
];
