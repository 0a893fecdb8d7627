import { useQuery } from '@tanstack/react-query';
import { api, type ApiError } from '../../../core/api';
import { pageQuery, type PageParams } from '../../../core/ui';
import { pageParam } from '../registers/rules';
import type { SalesReturn } from '../registers/types';
import type { SalesReturnRequest } from '../view/returnable';

export const SALES_RETURNS_PATH = '/sales-returns';

export const salesReturnKeys = {
  /** Every return list and return with its credit note. */
  all: [SALES_RETURNS_PATH] as const,
  list: (params: PageParams) => [SALES_RETURNS_PATH, 'list', params] as const,
  detail: (id: string) => [SALES_RETURNS_PATH, 'detail', id] as const,
};

export function useSalesReturns(page: number, filters: PageParams = {}) {
  const params: PageParams = { ...filters, ...pageParam(page) };
  return useQuery(pageQuery<SalesReturn>(SALES_RETURNS_PATH, salesReturnKeys.list(params), params));
}

export function useSalesReturn(id: string) {
  return useQuery<SalesReturn, ApiError>({
    queryKey: salesReturnKeys.detail(id),
    queryFn: async ({ signal }) => (await api.get<SalesReturn>(`${SALES_RETURNS_PATH}/${id}`, { signal })).data,
  });
}

/** Records the goods coming back; the service issues the credit note with it. */
export async function recordSalesReturn(request: SalesReturnRequest): Promise<void> {
  await api.post(SALES_RETURNS_PATH, request);
}
