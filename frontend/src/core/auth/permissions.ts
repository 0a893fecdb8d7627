import type { PermissionCode } from './permissionCodes';
import type { SessionUser } from './types';

/** True when a user is held and holds every code given (no codes: any held user). */
export function holdsAll(user: SessionUser | null, codes: readonly PermissionCode[]): boolean {
  if (!user) return false;
  return codes.every((code) => user.permissions.includes(code));
}
