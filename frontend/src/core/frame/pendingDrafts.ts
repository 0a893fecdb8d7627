import { useEffect, useState } from 'react';
import { useLocation } from 'react-router';
import { OFFLINE_DRAFTS_KEY } from '../storage/keys';
import { get } from '../storage/store';

interface StoredDraft {
  tenantCode?: unknown;
  userId?: unknown;
  status?: unknown;
}

/**
 * Drafts of this tenant and user not yet on the server. An unreadable list counts as none: the
 * offline drafts page is where storage problems are reported.
 */
export function countPendingDrafts(text: string | null, tenantCode: string, userId: string): number {
  if (text === null) return 0;
  let drafts: unknown;
  try {
    drafts = JSON.parse(text);
  } catch {
    return 0;
  }
  if (!Array.isArray(drafts)) return 0;
  return drafts.filter((entry: unknown) => {
    if (typeof entry !== 'object' || entry === null) return false;
    const draft = entry as StoredDraft;
    return draft.tenantCode === tenantCode && String(draft.userId) === userId && draft.status !== 'SYNCED';
  }).length;
}

/** "1 offline draft pending", "3 offline drafts pending". */
export function pendingDraftsText(count: number): string {
  return `${count} offline draft${count === 1 ? '' : 's'} pending`;
}

/**
 * Re-read on every navigation (drafts are saved and synced on their own page) and whenever
 * another window of this client changes the key in local storage.
 */
function readCount(tenantCode: string | undefined, userId: string | undefined): number {
  return tenantCode && userId ? countPendingDrafts(get(OFFLINE_DRAFTS_KEY), tenantCode, userId) : 0;
}

export function usePendingDraftCount(tenantCode: string | undefined, userId: string | undefined): number {
  const { pathname } = useLocation();
  const [count, setCount] = useState(() => readCount(tenantCode, userId));

  useEffect(() => {
    const read = () => setCount(readCount(tenantCode, userId));
    read();
    const onStorage = (event: StorageEvent) => {
      if (event.key === null || event.key === OFFLINE_DRAFTS_KEY) read();
    };
    window.addEventListener('storage', onStorage);
    return () => window.removeEventListener('storage', onStorage);
  }, [pathname, tenantCode, userId]);

  return count;
}
