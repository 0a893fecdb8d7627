import { Building2, Menu } from 'lucide-react';
import type { ReactNode } from 'react';
import type { SessionTenant, SessionUser } from '../auth';
import { NotificationBell } from './NotificationBell';
import { SignOutButton } from './SignOutButton';
import { UserChip } from './UserChip';

export interface HeaderProps {
  user: SessionUser;
  tenant: SessionTenant;
  showBell: boolean;
  /** Shown before the bell. */
  extras?: ReactNode;
  onOpenMenu: () => void;
}

export function Header({ user, tenant, showBell, extras, onOpenMenu }: HeaderProps) {
  return (
    <header className="no-print sticky top-0 z-30 flex h-14 shrink-0 items-center gap-3 border-b border-slate-200 bg-white/90 px-4 backdrop-blur">
      <button
        type="button"
        onClick={onOpenMenu}
        aria-label="Open menu"
        title="Open menu"
        className="flex size-9 items-center justify-center rounded-lg text-slate-600 hover:bg-slate-100 hover:text-ink lg:hidden"
      >
        <Menu aria-hidden="true" className="size-5" />
      </button>
      <div className="flex h-8 min-w-0 items-center gap-1.5 rounded-full border border-slate-200 bg-slate-50 px-3 text-sm">
        <Building2 aria-hidden="true" className="size-4 shrink-0 text-brand-600" />
        <span className="hidden text-slate-500 sm:inline">Organization:</span>
        <span className="truncate font-medium text-ink">{tenant.name}</span>
      </div>
      <div className="ml-auto flex items-center gap-2">
        {extras}
        {showBell && <NotificationBell />}
        <UserChip user={user} />
        <SignOutButton />
      </div>
    </header>
  );
}
