// Every key the client keeps on this device. Protected keys live in the vault inside the desktop
// host; the rest stay in ordinary local storage and survive the one-time storage wipe via CARRY.

export const REFRESH_KEY = 'cvl.refresh';
export const LAST_SESSION_KEY = 'cvl.lastSession';
export const OFFLINE_DRAFTS_KEY = 'cvl.offline.drafts';
export const OFFLINE_SLIPS_KEY = 'cvl.offline.slips';
export const OFFLINE_CATALOG_PREFIX = 'cvl.offline.catalog.';
/** Followed by epoch milliseconds: a drafts text that could not be read, kept aside. */
export const DRAFTS_UNREADABLE_PREFIX = 'cvl.offline.drafts.unreadable.';
/** Vault only, and only between a wipe request and the next start. */
export const CARRY_KEY = 'cvl.carry';

export const TENANT_CODE_KEY = 'cvl.tenantCode';
export const WORKSTATION_PRINT_KEY = 'cvl.workstation.print';
export const SIDEBAR_COLLAPSED_KEY = 'cvl.sidebar.collapsed';

const PROTECTED_EXACT: ReadonlySet<string> = new Set([
  OFFLINE_DRAFTS_KEY,
  LAST_SESSION_KEY,
  REFRESH_KEY,
  OFFLINE_SLIPS_KEY,
]);
// Deliberately without the trailing dot: every name derived from the drafts key that way is ours.
const PROTECTED_PREFIXES = [OFFLINE_CATALOG_PREFIX, 'cvl.offline.drafts.unreadable'];

export function isProtectedKey(key: string): boolean {
  return PROTECTED_EXACT.has(key) || PROTECTED_PREFIXES.some((prefix) => key.startsWith(prefix));
}

export function offlineCatalogKey(tenantCode: string): string {
  return OFFLINE_CATALOG_PREFIX + tenantCode;
}
