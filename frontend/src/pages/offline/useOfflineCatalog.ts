import { useCallback, useEffect, useRef, useState } from 'react';
import { toApiError } from '../../core/api';
import { useToast } from '../../core/ui';
import { catalogIsStale, readCatalog, refreshCatalog, type OfflineCatalog } from '../../offline';

export function catalogFailureText(failure: unknown): string {
  return `Could not refresh the offline catalog: ${toApiError(failure).message}`;
}

/** The tenant's catalog on this device; downloaded on opening when missing or out of date. */
export function useOfflineCatalog(tenantCode: string | undefined, connected: boolean) {
  const toast = useToast();
  const [catalog, setCatalog] = useState<OfflineCatalog | null>(() => (tenantCode ? readCatalog(tenantCode) : null));
  const [refreshing, setRefreshing] = useState(false);
  // One download at a time: the opening check and the button must not start a second one.
  const running = useRef(false);

  const refresh = useCallback(async () => {
    if (!tenantCode || running.current) return;
    running.current = true;
    setRefreshing(true);
    try {
      setCatalog(await refreshCatalog(tenantCode));
    } catch (failure) {
      toast.error(catalogFailureText(failure));
    } finally {
      running.current = false;
      setRefreshing(false);
    }
  }, [tenantCode, toast]);

  useEffect(() => {
    if (!tenantCode) return;
    setCatalog(readCatalog(tenantCode));
    if (connected && catalogIsStale(readCatalog(tenantCode))) void refresh();
  }, [tenantCode, connected, refresh]);

  return { catalog, refreshing, refresh };
}
