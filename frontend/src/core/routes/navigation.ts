import type { LucideIcon } from 'lucide-react';
import type { PermissionCode } from '../auth/permissionCodes';

export interface NavigationItem {
  label: string;
  to: string;
  icon: LucideIcon;
  /** Shown when the user holds any of these codes; empty: every signed-in user. */
  anyOf: readonly PermissionCode[];
}

export interface NavigationSection {
  title?: string;
  items: readonly NavigationItem[];
}

/** True when `permissions` hold at least one of `anyOf`. An empty list grants nothing. */
export function holdsAny(permissions: readonly string[], anyOf: readonly PermissionCode[]): boolean {
  return anyOf.some((code) => permissions.includes(code));
}

/** The items the user may open; an empty `anyOf` is open to everyone; empty sections are dropped. */
export function filterNavigation(
  sections: readonly NavigationSection[],
  permissions: readonly string[],
): NavigationSection[] {
  return sections
    .map((section) => ({
      ...section,
      items: section.items.filter((item) => item.anyOf.length === 0 || holdsAny(permissions, item.anyOf)),
    }))
    .filter((section) => section.items.length > 0);
}

/** The Dashboard item only on `/` itself; any other item also on the paths below it. */
export function isItemActive(itemPath: string, currentPath: string): boolean {
  if (itemPath === '/') return currentPath === '/';
  return currentPath === itemPath || currentPath.startsWith(itemPath + '/');
}
