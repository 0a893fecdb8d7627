import { useQuery } from '@tanstack/react-query';
import { api, saveRecord, type ApiError } from '../../../core/api';
import type { Permission, Role } from './types';

const ROLES_PATH = '/roles';

export const roleKeys = {
  /** Every role of the tenant: one plain list. */
  all: ['roles'] as const,
  permissions: ['permissions'] as const,
};

/** Every role of the tenant: a plain list, shared by the roles page and the user dialog. */
export function useRoles() {
  return useQuery<Role[], ApiError>({
    queryKey: roleKeys.all,
    queryFn: async ({ signal }) => (await api.get<Role[]>(ROLES_PATH, { signal })).data,
  });
}

/** The permission catalogue the service checks. */
export function usePermissions() {
  return useQuery<Permission[], ApiError>({
    queryKey: roleKeys.permissions,
    queryFn: async ({ signal }) => (await api.get<Permission[]>(`${ROLES_PATH}/permissions`, { signal })).data,
  });
}

export function saveRole(existing: Role | null, body: unknown): Promise<void> {
  return saveRecord<void>(ROLES_PATH, existing?.id, body);
}

/** The service refuses a system role and one that users still hold. */
export async function deleteRole(id: string): Promise<void> {
  await api.delete(`${ROLES_PATH}/${id}`);
}
