import { RefreshCw } from 'lucide-react';
import { useState, type ReactNode } from 'react';
import { isOfflineLike, toApiError } from '../api/apiError';
import { useAuth } from '../auth';
import { Button, useToast } from '../ui';
import { ProductLogo } from './logos';
import { SignOutButton } from './SignOutButton';

export const STILL_OFFLINE_TEXT = 'Still cannot reach the Corvandel server.';
export const UNREACHABLE_TEXT = 'The server cannot be reached.';
export const NO_OFFLINE_ROLE_TEXT = 'Your role cannot prepare offline drafts.';

/** What a failed reconnect tells the user; anything but a lost connection has signed them out. */
export function reconnectFailureText(failure: unknown): string {
  const error = toApiError(failure);
  return isOfflineLike(error) ? STILL_OFFLINE_TEXT : `Signed out: ${error.message}`;
}

export interface OfflineFrameProps {
  /** What a user allowed to bill can do without the service (the offline drafts page). */
  offlineWork: ReactNode;
}

/** The reduced frame while the service cannot be reached: only offline work is possible. */
export function OfflineFrame({ offlineWork }: OfflineFrameProps) {
  const { user, tenant, can, reconnect } = useAuth();
  const toast = useToast();
  const [busy, setBusy] = useState(false);

  const tryReconnect = async () => {
    setBusy(true);
    try {
      // Success switches the session to authenticated and the full layout replaces this frame.
      await reconnect();
    } catch (failure) {
      toast.error(reconnectFailureText(failure));
      setBusy(false);
    }
  };

  return (
    <div className="flex min-h-screen flex-col">
      <header className="no-print sticky top-0 z-30 flex min-h-14 items-center gap-3 border-b border-amber-300 bg-amber-100 px-4 py-2 text-amber-950">
        <ProductLogo on="light" mark className="size-8" />
        <p className="min-w-0 flex-1 truncate text-sm font-medium">
          {`Offline · ${tenant?.name ?? ''} · ${user?.fullName ?? ''}`}
        </p>
        <Button variant="secondary" size="sm" loading={busy} onClick={() => void tryReconnect()}>
          {!busy && <RefreshCw aria-hidden="true" className="size-3.5" />}
          Reconnect
        </Button>
        <SignOutButton />
      </header>
      <main className="mx-auto w-full max-w-[1600px] flex-1 px-4 py-5 sm:px-6">
        {can('SALES_CREATE') ? (
          <>{offlineWork}</>
        ) : (
          <div className="flex min-h-[40vh] items-center justify-center px-4 text-center text-slate-700">
            <p>{`${UNREACHABLE_TEXT} ${NO_OFFLINE_ROLE_TEXT}`}</p>
          </div>
        )}
      </main>
    </div>
  );
}
