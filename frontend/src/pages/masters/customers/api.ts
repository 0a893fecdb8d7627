import { useQuery } from '@tanstack/react-query';
import { api, type ApiError } from '../../../core/api';
import { CUSTOMERS_PATH } from '../../../core/pickers';
import type { ProductRate } from '../pricing/types';
import type { Customer, CustomerDetail } from './types';

export { CUSTOMERS_PATH };

export const customerKeys = {
  /** Every customer list: the register's pages and the active-customer options (core's pickers). */
  all: [CUSTOMERS_PATH] as const,
  detail: (id: string) => ['customer', id] as const,
  prices: (id: string) => ['customer-prices', id] as const,
};

const customerPath = (id: string) => `${CUSTOMERS_PATH}/${id}`;
const pricesPath = (customerId: string) => `${customerPath(customerId)}/prices`;

export function useCustomer(id: string | undefined) {
  return useQuery<CustomerDetail, ApiError>({
    queryKey: customerKeys.detail(id ?? ''),
    queryFn: async ({ signal }) => (await api.get<CustomerDetail>(customerPath(id ?? ''), { signal })).data,
    enabled: id !== undefined,
  });
}

/** POST for a new customer, PUT (with its version in the body) for an existing one; answers the record. */
export async function saveCustomer(existing: Customer | null, body: unknown): Promise<CustomerDetail> {
  const response =
    existing === null
      ? await api.post<CustomerDetail>(CUSTOMERS_PATH, body)
      : await api.put<CustomerDetail>(customerPath(existing.id), body);
  return response.data;
}

/** The customer's own product rates, which come before any price list. */
export function useSpecialPrices(customerId: string) {
  return useQuery<ProductRate[], ApiError>({
    queryKey: customerKeys.prices(customerId),
    queryFn: async ({ signal }) => (await api.get<ProductRate[]>(pricesPath(customerId), { signal })).data,
  });
}

export async function addSpecialPrice(customerId: string, body: unknown): Promise<void> {
  await api.post(pricesPath(customerId), body);
}

export async function removeSpecialPrice(customerId: string, priceId: string): Promise<void> {
  await api.delete(`${pricesPath(customerId)}/${priceId}`);
}
