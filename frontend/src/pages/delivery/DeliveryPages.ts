// The delivery screens: one separately loaded module for both.
export { DeliveryOrdersPage } from './DeliveryOrdersPage';
export { DeliverySetupPage } from './DeliverySetupPage';
