import type { ReactNode } from 'react';
import { Navigate, useLocation } from 'react-router';
import { useAuth } from '../auth';
import type { PermissionCode } from '../auth/permissionCodes';
import { returnPath } from '../signin/returnPath';
import { LoadingState } from '../ui/LoadingState';
import { holdsAny } from './navigation';

export const STARTING_LABEL = 'Starting Corvandel…';
export const NO_ACCESS_TEXT = 'You do not have access to this page.';

/** Where the sign-in page sends the user back to; carried in the location state as `from`. */
export interface FromState {
  from?: string;
}

/**
 * Wraps everything behind sign-in. `offline` renders the offline frame instead of the layout;
 * `anonymous` goes to sign-in, remembering the path (with its query) to come back to.
 */
export function SessionGuard({ layout, offline }: { layout: ReactNode; offline: ReactNode }) {
  const { status } = useAuth();
  const location = useLocation();
  if (status === 'loading') return <LoadingState label={STARTING_LABEL} className="min-h-screen" />;
  if (status === 'anonymous') {
    const from = location.pathname + location.search + location.hash;
    return <Navigate to="/login" replace state={{ from } satisfies FromState} />;
  }
  if (status === 'offline') return <>{offline}</>;
  return <>{layout}</>;
}

/** Shows the page only to a user holding at least one listed code. */
export function PermissionGuard({ anyOf, children }: { anyOf: readonly PermissionCode[]; children: ReactNode }) {
  const { user } = useAuth();
  if (user === null || !holdsAny(user.permissions, anyOf)) {
    return (
      <div className="flex min-h-[40vh] items-center justify-center px-4 text-center text-slate-600">
        <p>{NO_ACCESS_TEXT}</p>
      </div>
    );
  }
  return <>{children}</>;
}

/**
 * Sign-in and registration make no sense to someone already signed in. The session turns
 * authenticated while the sign-in page is still shown, so this redirect must honour the same
 * `from` the page returns to, or the two would race.
 */
export function PublicOnlyGuard({ children }: { children: ReactNode }) {
  const { status } = useAuth();
  const location = useLocation();
  if (status === 'loading') return <LoadingState label={STARTING_LABEL} className="min-h-screen" />;
  if (status === 'authenticated') return <Navigate to={returnPath(location.state)} replace />;
  return <>{children}</>;
}
