import { useQuery } from '@tanstack/react-query';
import { api, type ApiError } from '../../../core/api';
import type { Paged } from '../../../core/ui';

export const AUDIT_EVENTS_PATH = '/audit-events';

/** One recorded event: who (user), when, from where (address) and what (entity and number). */
export interface AuditEvent {
  id: string;
  seq: number;
  occurredAt: string;
  userId: string | null;
  userName: string | null;
  userFullName: string | null;
  address: string | null;
  action: string;
  entityType: string;
  entityId: string | null;
  entityNo: string | null;
  detail: string | null;
}

/** The answer of the chain check. */
export interface ChainCheck {
  intact: boolean;
  checked: number;
  brokenAt: number | null;
  problem: string | null;
}

export const AUDIT_ACTIONS = [
  'SIGNED_IN',
  'SIGN_IN_FAILED',
  'PASSWORD_CHANGED',
  'PASSWORD_RESET',
  'USER_CREATED',
  'USER_UPDATED',
  'ROLES_CHANGED',
  'USER_STATUS_CHANGED',
  'ROLE_CREATED',
  'ROLE_UPDATED',
  'ROLE_DELETED',
  'POSTED',
  'CANCELLED',
  'REVERSED',
  'DISPATCHED',
  'RECEIVED',
  'SETTINGS_CHANGED',
] as const;

export const AUDIT_ENTITY_TYPES = [
  'USER',
  'ROLE',
  'SALES_INVOICE',
  'SALES_RETURN',
  'RECEIPT',
  'PURCHASE_INVOICE',
  'PURCHASE_RETURN',
  'SUPPLIER_PAYMENT',
  'STOCK_ADJUSTMENT',
  'STOCK_TRANSFER',
  'VOUCHER',
  'COMPANY',
  'BOOKS_LOCK',
  'PRINT_SETTINGS',
  'WHATSAPP_SETTINGS',
  'GST_SETTINGS',
] as const;

export const auditKeys = {
  all: [AUDIT_EVENTS_PATH] as const,
  users: [AUDIT_EVENTS_PATH, 'users'] as const,
};

export async function verifyAuditTrail(): Promise<ChainCheck> {
  return (await api.get<ChainCheck>(`${AUDIT_EVENTS_PATH}/verify`)).data;
}

interface UserChoice {
  id: string;
  fullName: string;
  username: string;
}

/** The users to filter by; only asked for when the reader may see users. */
export function useAuditUsers(enabled: boolean) {
  return useQuery<UserChoice[], ApiError>({
    queryKey: auditKeys.users,
    enabled,
    queryFn: async ({ signal }) =>
      (await api.get<Paged<UserChoice>>('/users', { params: { size: 200, sort: 'fullName,asc' }, signal })).data.items,
  });
}
