import { CloudOff } from 'lucide-react';
import { Link } from 'react-router';
import { unsyncedCount, useOfflineDrafts } from '../../offline';

/** "1 offline draft pending", "3 offline drafts pending". */
export function pendingDraftsText(count: number): string {
  return `${count} offline draft${count === 1 ? '' : 's'} pending`;
}

/** The header's reminder of this user's drafts not yet on the server. */
export function PendingDraftsChip({ tenantCode, userId }: { tenantCode: string; userId: string }) {
  const count = unsyncedCount(useOfflineDrafts(tenantCode, userId));
  if (count === 0) return null;
  return (
    <Link
      to="/offline-drafts"
      className="flex h-8 items-center gap-1.5 rounded-full border border-amber-300 bg-amber-50 px-3 text-xs font-medium whitespace-nowrap text-amber-900 hover:bg-amber-100"
    >
      <CloudOff aria-hidden="true" className="size-3.5" />
      {pendingDraftsText(count)}
    </Link>
  );
}
