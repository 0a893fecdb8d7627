import { Route, Truck } from 'lucide-react';
import type { Screen } from '../../core/routes';

const deliveryPages = () => import('./DeliveryPages');

export const deliveryScreens: readonly Screen[] = [
  {
    path: 'delivery/orders',
    anyOf: ['DELIVERY_VIEW', 'DELIVERY_MANAGE', 'DELIVERY_UPDATE'],
    page: { load: () => deliveryPages().then((module) => module.DeliveryOrdersPage) },
    menu: { label: 'Deliveries', icon: Truck, section: 'Delivery', order: 10 },
  },
  {
    path: 'delivery/setup',
    anyOf: ['DELIVERY_VIEW', 'DELIVERY_MANAGE'],
    page: { load: () => deliveryPages().then((module) => module.DeliverySetupPage) },
    menu: { label: 'Routes and fleet', icon: Route, section: 'Delivery', order: 20 },
  },
];
