import type { Permission } from './types';

export interface PermissionGroup {
  module: string;
  permissions: Permission[];
}

/**
 * The catalogue grouped by module. The service's order is meaningful (it lists areas the way the
 * menu does), so groups follow each module's first appearance and entries keep their order.
 */
export function groupPermissions(permissions: readonly Permission[]): PermissionGroup[] {
  const groups = new Map<string, Permission[]>();
  for (const permission of permissions) {
    const group = groups.get(permission.module);
    if (group) group.push(permission);
    else groups.set(permission.module, [permission]);
  }
  return [...groups].map(([module, entries]) => ({ module, permissions: entries }));
}

/** A permission's label: its description, or its code when it has none. */
export function permissionLabel(permission: Permission): string {
  const description = permission.description?.trim() ?? '';
  return description === '' ? permission.code : description;
}
