import { api, saveRecord } from '../../../core/api';
import type { User, UserStatus } from './types';

export const USERS_PATH = '/users';

export const userKeys = {
  /** Every page and filter of the users list. */
  all: [USERS_PATH] as const,
};

export function saveUser(existing: User | null, body: unknown): Promise<void> {
  return saveRecord<void>(USERS_PATH, existing?.id, body);
}

export async function setUserStatus(id: string, status: UserStatus): Promise<void> {
  await api.patch(`${USERS_PATH}/${id}/status`, { status });
}

/** The service ends every session the user had. */
export async function resetUserPassword(id: string, newPassword: string): Promise<void> {
  await api.post(`${USERS_PATH}/${id}/reset-password`, { newPassword });
}
