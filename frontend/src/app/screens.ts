import { buildNavigation, type Screen } from '../core/routes';
import { accountingScreens } from '../pages/accounting/routes';
import { adminScreens } from '../pages/admin/routes';
import { dashboardScreens } from '../pages/dashboard/routes';
import { deliveryScreens } from '../pages/delivery/routes';
import { gstScreens } from '../pages/gst/routes';
import { inventoryScreens } from '../pages/inventory/routes';
import { mastersScreens } from '../pages/masters/routes';
import { offlineScreens } from '../pages/offline/routes';
import { purchasesScreens } from '../pages/purchases/routes';
import { reportsScreens } from '../pages/reports/routes';
import { salesScreens } from '../pages/sales/routes';

/** Every screen inside the signed-in layout, as the areas declare them. */
export const SCREENS: readonly Screen[] = [
  ...dashboardScreens,
  ...mastersScreens,
  ...salesScreens,
  ...offlineScreens,
  ...purchasesScreens,
  ...inventoryScreens,
  ...deliveryScreens,
  ...accountingScreens,
  ...gstScreens,
  ...reportsScreens,
  ...adminScreens,
];

export const NAVIGATION = buildNavigation(SCREENS);
