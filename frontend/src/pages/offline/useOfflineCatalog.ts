import { useCallback, useEffect, useState, useSyncExternalStore } from 'react';
import { toApiError } from '../../core/api';
import { useToast } from '../../core/ui';
import {
  catalogIsStale,
  isDownloadingCatalog,
  readCatalog,
  refreshCatalog,
  subscribeCatalogDownload,
  type OfflineCatalog,
} from '../../offline';

export function catalogFailureText(failure: unknown): string {
  return `Could not refresh the offline catalog: ${toApiError(failure).message}`;
}

/** The tenant's catalog on this device; downloaded on opening when missing or out of date. */
export function useOfflineCatalog(tenantCode: string | undefined, connected: boolean) {
  const toast = useToast();
  // Held with the tenant it belongs to: another tenant's catalog is read afresh while rendering.
  const [held, setHeld] = useState<{ tenantCode: string | undefined; catalog: OfflineCatalog | null }>(() => ({
    tenantCode,
    catalog: tenantCode ? readCatalog(tenantCode) : null,
  }));
  if (held.tenantCode !== tenantCode) setHeld({ tenantCode, catalog: tenantCode ? readCatalog(tenantCode) : null });
  const refreshing = useSyncExternalStore(subscribeCatalogDownload, isDownloadingCatalog);

  const refresh = useCallback(async () => {
    // One download at a time: the opening check and the button must not start a second one.
    if (!tenantCode || isDownloadingCatalog()) return;
    try {
      const catalog = await refreshCatalog(tenantCode);
      setHeld({ tenantCode, catalog });
    } catch (failure) {
      toast.error(catalogFailureText(failure));
    }
  }, [tenantCode, toast]);

  useEffect(() => {
    // eslint-disable-next-line react-hooks/set-state-in-effect -- refresh sets state only after the download's await
    if (tenantCode && connected && catalogIsStale(readCatalog(tenantCode))) void refresh();
  }, [tenantCode, connected, refresh]);

  return { catalog: held.tenantCode === tenantCode ? held.catalog : null, refreshing, refresh };
}
