import { useQuery } from '@tanstack/react-query';
import { api, type ApiError } from '../../../core/api';
import type { Permission, Role } from './types';

export const ROLES_KEY = ['roles'] as const;
export const PERMISSIONS_KEY = ['permissions'] as const;

/** Every role of the tenant: a plain list, shared by the roles page and the user dialog. */
export function useRoles() {
  return useQuery<Role[], ApiError>({
    queryKey: ROLES_KEY,
    queryFn: async ({ signal }) => (await api.get<Role[]>('/roles', { signal })).data,
  });
}

export function usePermissions() {
  return useQuery<Permission[], ApiError>({
    queryKey: PERMISSIONS_KEY,
    queryFn: async ({ signal }) => (await api.get<Permission[]>('/roles/permissions', { signal })).data,
  });
}
