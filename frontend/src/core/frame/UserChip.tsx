import type { SessionUser } from '../auth';
import { initials } from './initials';

/** Role codes as words: "DISTRIBUTOR_OWNER" → "distributor owner", capitalised by the style. */
export function rolesText(roles: readonly string[]): string {
  return roles.map((role) => role.replace(/_/g, ' ').toLowerCase()).join(', ');
}

export function UserChip({ user }: { user: SessionUser }) {
  return (
    <div className="flex min-w-0 items-center gap-2">
      <span
        aria-hidden="true"
        className="flex size-8 shrink-0 items-center justify-center rounded-full bg-brand-100 text-xs font-semibold text-brand-800"
      >
        {initials(user.fullName)}
      </span>
      <div className="hidden min-w-0 leading-tight sm:block">
        <p className="truncate text-sm font-medium text-ink">{user.fullName}</p>
        <p className="truncate text-xs text-slate-500 capitalize">{rolesText(user.roles)}</p>
      </div>
    </div>
  );
}
