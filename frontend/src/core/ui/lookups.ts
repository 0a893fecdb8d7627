import { useQuery } from '@tanstack/react-query';
import type { ApiError } from '../api/apiError';
import { api } from '../api/client';

export interface Named {
  id: string;
  name: string;
}

export interface Coded {
  code: string;
  name: string;
}

export interface LookupBranch extends Named {
  code: string;
}

export interface LookupWarehouse extends Named {
  code: string;
  branchId: string;
}

/** The reference lists the selects across the client offer. */
export interface Lookups {
  branches: LookupBranch[];
  warehouses: LookupWarehouse[];
  manufacturers: Named[];
  categories: Named[];
  dosageForms: string[];
  schedules: Coded[];
  taxProfiles: Named[];
  units: Coded[];
  priceLists: Named[];
  customerTypes: Coded[];
}

export const LOOKUPS_KEY = ['lookups'] as const;
export const LOOKUPS_FRESH_MS = 60_000;

export function useLookups() {
  return useQuery<Lookups, ApiError>({
    queryKey: LOOKUPS_KEY,
    queryFn: async ({ signal }) => (await api.get<Lookups>('/lookups', { signal })).data,
    staleTime: LOOKUPS_FRESH_MS,
  });
}
