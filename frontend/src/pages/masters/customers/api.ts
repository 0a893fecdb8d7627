import { useQuery } from '@tanstack/react-query';
import { api, saveRecord, type ApiError } from '../../../core/api';
import { CUSTOMERS_PATH } from '../../../core/pickers';
import { rateCollection } from '../pricing/api';
import type { Customer, CustomerDetail } from './types';

export { CUSTOMERS_PATH };

export const customerKeys = {
  /** Every customer list: the register's pages and the active-customer options (core's pickers). */
  all: [CUSTOMERS_PATH] as const,
  detail: (id: string) => ['customer', id] as const,
  prices: (id: string) => ['customer-prices', id] as const,
};

const customerPath = (id: string) => `${CUSTOMERS_PATH}/${id}`;

export function useCustomer(id: string | undefined) {
  return useQuery<CustomerDetail, ApiError>({
    queryKey: customerKeys.detail(id ?? ''),
    queryFn: async ({ signal }) => (await api.get<CustomerDetail>(customerPath(id ?? ''), { signal })).data,
    enabled: id !== undefined,
  });
}

export function saveCustomer(existing: Customer | null, body: unknown): Promise<CustomerDetail> {
  return saveRecord<CustomerDetail>(CUSTOMERS_PATH, existing?.id, body);
}

/** The customer's own product rates, which come before any price list. */
export const specialPrices = (customerId: string) =>
  rateCollection(`${customerPath(customerId)}/prices`, customerKeys.prices(customerId));
