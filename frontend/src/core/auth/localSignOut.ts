import * as protectedStorage from '../storage/store';
import { OFFLINE_CATALOG_PREFIX } from '../storage/keys';
import { removeLastSession } from './lastSession';
import { clear } from './tokenStore';

/**
 * Removes what lets this device act for the user: tokens, the last session and every offline
 * catalog. Offline drafts stay; they hold unsent work.
 */
export function forgetSessionOnDevice(): void {
  clear();
  removeLastSession();
  for (const key of protectedStorage.keys(OFFLINE_CATALOG_PREFIX)) {
    protectedStorage.remove(key).catch(() => undefined);
  }
}
