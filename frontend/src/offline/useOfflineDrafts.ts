import { useMemo, useSyncExternalStore } from 'react';
import { readAllDrafts, subscribeDrafts } from './draftStore';
import type { OfflineDraft } from './types';

/**
 * The drafts of this tenant and user, re-rendered on every change of the store; empty while
 * either is unknown.
 */
export function useOfflineDrafts(tenantCode: string | undefined, userId: string | undefined): OfflineDraft[] {
  // The memo keeps the list's identity until its stored text changes, as the hook requires.
  const all = useSyncExternalStore(subscribeDrafts, readAllDrafts);
  return useMemo(
    () => (tenantCode && userId ? all.filter((draft) => draft.tenantCode === tenantCode && String(draft.userId) === userId) : []),
    [all, tenantCode, userId],
  );
}

/** Drafts not yet on the server: what the header chip and the status strip count. */
export function unsyncedCount(drafts: readonly OfflineDraft[]): number {
  return drafts.filter((draft) => draft.status !== 'SYNCED').length;
}
