import { useQuery } from '@tanstack/react-query';
import { Bell } from 'lucide-react';
import { Link } from 'react-router';
import { api } from '../api/client';

export const UNREAD_COUNT_KEY = ['/notifications', 'unread-count'] as const;
export const UNREAD_POLL_MS = 60_000;

/** The badge's text, or null when there is nothing unread. */
export function unreadBadge(count: number): string | null {
  if (count <= 0) return null;
  return count > 99 ? '99+' : String(count);
}

/** Kept under the `/notifications` key, so whatever refreshes notifications refreshes this. */
export function NotificationBell() {
  const unread = useQuery({
    queryKey: UNREAD_COUNT_KEY,
    queryFn: async () => (await api.get<{ count: number }>('/notifications/unread-count')).data,
    refetchInterval: UNREAD_POLL_MS,
  });
  // A failed read shows no badge rather than an error in the header.
  const count = unread.data?.count ?? 0;
  const badge = unreadBadge(count);
  return (
    <Link
      to="/notifications"
      aria-label={`Notifications, ${count} unread`}
      title="Notifications"
      className="relative flex size-9 items-center justify-center rounded-lg text-slate-600 hover:bg-slate-100 hover:text-ink"
    >
      <Bell aria-hidden="true" className="size-5" />
      {badge !== null && (
        <span
          aria-hidden="true"
          className="absolute -top-0.5 -right-0.5 min-w-[1.125rem] rounded-full bg-brand-600 px-1 text-center text-[0.625rem] leading-[1.125rem] font-semibold text-white tabular-nums"
        >
          {badge}
        </span>
      )}
    </Link>
  );
}
