// What other areas may use of the accounting area: the chart of accounts, read once and cached
// under the accounting key, so a posting that refreshes it refreshes every screen that lists it.
export { accountsQuery } from './api';
export type { Account } from './types';
