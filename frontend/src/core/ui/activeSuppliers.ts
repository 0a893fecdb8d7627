import { useQuery } from '@tanstack/react-query';
import type { ApiError } from '../api/apiError';
import { api } from '../api/client';
import type { Paged } from './paged';

/** The supplier fields a choice list needs; the record carries more. */
export interface SupplierOption {
  id: string;
  code?: string;
  name: string;
  [field: string]: unknown;
}

// Under the supplier register's key, so every supplier write refreshes these options too.
export const ACTIVE_SUPPLIERS_KEY = ['/suppliers', 'active-options'] as const;

export function useActiveSuppliers() {
  return useQuery<SupplierOption[], ApiError>({
    queryKey: ACTIVE_SUPPLIERS_KEY,
    queryFn: async ({ signal }) => {
      const params = { status: 'ACTIVE', size: 200, sort: 'name,asc' };
      return (await api.get<Paged<SupplierOption>>('/suppliers', { params, signal })).data.items;
    },
    staleTime: 60_000,
  });
}
