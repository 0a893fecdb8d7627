import { useQuery } from '@tanstack/react-query';
import type { ApiError } from '../../../core/api';
import { api } from '../../../core/api';
import type { Paged } from '../../../core/ui';
import { CUSTOMERS_PATH, type CustomerOption } from './types';

// Under the customer lists' key, so every customer save refreshes the options too.
export const ACTIVE_CUSTOMERS_KEY = [CUSTOMERS_PATH, 'active-options'] as const;
export const ACTIVE_CUSTOMERS_LIMIT = 200;

/** The first 200 active customers by name: one shared request for every sales page. */
export function useActiveCustomers() {
  return useQuery<CustomerOption[], ApiError>({
    queryKey: ACTIVE_CUSTOMERS_KEY,
    queryFn: async ({ signal }) => {
      const params = { status: 'ACTIVE', size: ACTIVE_CUSTOMERS_LIMIT, sort: 'name,asc' };
      return (await api.get<Paged<CustomerOption>>(CUSTOMERS_PATH, { params, signal })).data.items;
    },
    staleTime: 60_000,
  });
}
