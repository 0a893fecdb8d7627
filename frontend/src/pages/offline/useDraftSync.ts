import { useCallback, useEffect, useRef, useState } from 'react';
import { syncDrafts } from '../../offline';

/**
 * Synchronisation as the page drives it: once on opening and whenever the browser says the
 * connection is back, both only while the session is connected, and on demand.
 */
export function useDraftSync(tenantCode: string | undefined, userId: string | undefined, connected: boolean) {
  const [syncing, setSyncing] = useState(false);
  const active = useRef(0);

  const sync = useCallback(async () => {
    if (!tenantCode || !userId) return;
    active.current += 1;
    setSyncing(true);
    try {
      await syncDrafts(tenantCode, userId);
    } finally {
      active.current -= 1;
      if (active.current === 0) setSyncing(false);
    }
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
