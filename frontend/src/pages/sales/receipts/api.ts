import { useQuery } from '@tanstack/react-query';
import { api, type ApiError } from '../../../core/api';
import { pageQuery, type PageParams } from '../../../core/ui';
import type { ReceiptRequest } from '../payment/allocation';
import type { Receipt } from '../registers/types';
import { pageParam } from '../registers/rules';

export const RECEIPTS_PATH = '/receipts';

export const receiptKeys = {
  /** Every receipt list and receipt: any receipt write refreshes lists and details alike. */
  all: [RECEIPTS_PATH] as const,
  list: (params: PageParams) => [RECEIPTS_PATH, 'list', params] as const,
  detail: (id: string) => [RECEIPTS_PATH, 'detail', id] as const,
};

const receiptPath = (id: string) => `${RECEIPTS_PATH}/${id}`;

/** One page of receipts, of one customer when given, with the register's other filters. */
export function useReceipts(customerId: string, page: number, filters: PageParams = {}) {
  const params: PageParams = { ...(customerId !== '' && { customerId }), ...filters, ...pageParam(page) };
  return useQuery(pageQuery<Receipt>(RECEIPTS_PATH, receiptKeys.list(params), params));
}

export function useReceipt(id: string) {
  return useQuery<Receipt, ApiError>({
    queryKey: receiptKeys.detail(id),
    queryFn: async ({ signal }) => (await api.get<Receipt>(receiptPath(id), { signal })).data,
  });
}

export async function recordReceipt(request: ReceiptRequest): Promise<void> {
  await api.post(RECEIPTS_PATH, request);
}

/** Settles what is left of a receipt against the customer's oldest unpaid invoices. */
export async function allocateReceipt(id: string): Promise<void> {
  await api.post(`${receiptPath(id)}/allocate`);
}
