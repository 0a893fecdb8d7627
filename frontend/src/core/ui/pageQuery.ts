import { keepPreviousData, queryOptions, type QueryKey } from '@tanstack/react-query';
import type { ApiError } from '../api/apiError';
import { api } from '../api/client';
import type { Paged } from './paged';

export type PageParams = Record<string, string | number | boolean>;

/**
 * One page of a collection under `key`. The rows of the last answer stay on screen while the next
 * page loads, so a table does not jump.
 */
export function pageQuery<Item>(path: string, key: QueryKey, params: PageParams, enabled = true) {
  return queryOptions<Paged<Item>, ApiError>({
    queryKey: key,
    queryFn: async ({ signal }) => (await api.get<Paged<Item>>(path, { params, signal })).data,
    placeholderData: keepPreviousData,
    enabled,
  });
}
