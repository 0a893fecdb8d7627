import { useCallback, useEffect, useSyncExternalStore } from 'react';
import { isSyncing, subscribeSyncing, syncDrafts } from '../../offline';

/**
 * Synchronisation as the page drives it: once on opening and whenever the browser says the
 * connection is back, both only while the session is connected, and on demand. `syncing` follows
 * the synchronisation itself, so it also shows one started elsewhere.
 */
export function useDraftSync(tenantCode: string | undefined, userId: string | undefined, connected: boolean) {
  const syncing = useSyncExternalStore(subscribeSyncing, isSyncing);

  const sync = useCallback(async () => {
    if (tenantCode && userId) await syncDrafts(tenantCode, userId);
  }, [tenantCode, userId]);

  useEffect(() => {
    if (!connected) return;
    void sync();
    const onOnline = () => void sync();
    window.addEventListener('online', onOnline);
    return () => window.removeEventListener('online', onOnline);
  }, [connected, sync]);

  return { syncing, sync };
}
