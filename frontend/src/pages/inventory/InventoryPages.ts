// The stock views: one separately loaded module for the three screens.
export { ExpiryAlertsPage } from './ExpiryAlertsPage';
export { MovementsPage } from './MovementsPage';
export { StockPage } from './StockPage';
