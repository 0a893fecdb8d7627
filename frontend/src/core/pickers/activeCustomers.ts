import { useQuery } from '@tanstack/react-query';
import type { ApiError } from '../api/apiError';
import { api } from '../api/client';
import type { Paged } from '../ui/paged';

/** The customer collection; every customer list and option set is cached under it. */
export const CUSTOMERS_PATH = '/customers';

/** What the sales pages need to choose a customer. */
export interface CustomerOption {
  id: string;
  code: string;
  name: string;
  stateCode: string;
  phone?: string | null;
  /** Sent to users who may see customers in full. */
  gstin?: string | null;
}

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
