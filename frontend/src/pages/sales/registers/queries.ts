import { keepPreviousData, useQuery } from '@tanstack/react-query';
import { api, type ApiError } from '../../../core/api';
import type { Paged } from '../../../core/ui';
import { RECEIPTS_PATH, STATEMENTS_KEY, receiptPath, statementPath } from '../payment';
import { SALES_RETURNS_PATH } from '../view/keys';
import { pageParam } from './rules';
import type { Receipt, SalesReturn, StatementEntry } from './types';

type Params = Record<string, string | number>;

/** One page of a register; the rows on screen stay while the next page loads. */
function usePage<Item>(path: string, key: readonly unknown[], params: Params, enabled = true) {
  return useQuery<Paged<Item>, ApiError>({
    queryKey: [...key, params],
    queryFn: async ({ signal }) => (await api.get<Paged<Item>>(path, { params, signal })).data,
    placeholderData: keepPreviousData,
    enabled,
  });
}

function useRecord<Record>(path: string, key: readonly unknown[]) {
  return useQuery<Record, ApiError>({
    queryKey: key,
    queryFn: async ({ signal }) => (await api.get<Record>(path, { signal })).data,
  });
}

/** Under the receipts key, so every receipt write refreshes lists and details alike. */
export const receiptKey = (id: string) => [RECEIPTS_PATH, 'detail', id] as const;

export function useReceipts(customerId: string, page: number) {
  const params: Params = { ...(customerId !== '' && { customerId }), ...pageParam(page) };
  return usePage<Receipt>(RECEIPTS_PATH, [RECEIPTS_PATH, 'list'], params);
}

export function useReceipt(id: string) {
  return useRecord<Receipt>(receiptPath(id), receiptKey(id));
}

export const salesReturnKey = (id: string) => [SALES_RETURNS_PATH, 'detail', id] as const;

export function useSalesReturns(page: number) {
  return usePage<SalesReturn>(SALES_RETURNS_PATH, [SALES_RETURNS_PATH, 'list'], pageParam(page));
}

export function useSalesReturn(id: string) {
  return useRecord<SalesReturn>(`${SALES_RETURNS_PATH}/${id}`, salesReturnKey(id));
}

export const statementKey = (customerId: string) => [...STATEMENTS_KEY, customerId] as const;

/** Oldest entry first, with the running balance after each. */
export function useStatement(customerId: string, page: number) {
  return usePage<StatementEntry>(statementPath(customerId), statementKey(customerId), pageParam(page), customerId !== '');
}
