import { useQuery, type UseQueryResult } from '@tanstack/react-query';
import { useCallback, useState } from 'react';
import type { ApiError } from '../api/apiError';
import { pageQuery } from './pageQuery';
import { sortParam, type Paged, type Sort } from './paged';

export const LIST_PAGE_SIZE = 50;

/** Extra filters of a list; an empty choice ("All statuses") is left out of the request. */
export type ListParams = Record<string, string | number | boolean | null | undefined>;

export interface ListState<Item> {
  query: UseQueryResult<Paged<Item>, ApiError>;
  search: string;
  setSearch: (text: string) => void;
  sort: Sort;
  setSort: (sort: Sort) => void;
  page: number;
  setPage: (page: number) => void;
}

export function listParams(search: string, sort: Sort, page: number, extra: ListParams = {}) {
  const params: Record<string, string | number | boolean> = {};
  const q = search.trim();
  if (q !== '') params.q = q;
  params.sort = sortParam(sort);
  params.page = page;
  params.size = LIST_PAGE_SIZE;
  for (const [name, value] of Object.entries(extra)) {
    if (value !== undefined && value !== null && value !== '') params[name] = value;
  }
  return params;
}

/**
 * A searchable, sortable, paged collection. A new search starts again at the first page; a new
 * sort or filter keeps the page the user is on, unless the list no longer reaches it: then the last
 * page is shown (otherwise a filter that leaves fewer pages shows an empty table without a pager).
 * Rows of the last answer stay on screen while the next one loads, so the table does not jump.
 */
export function useList<Item>(path: string, initialSort: Sort, extra?: ListParams): ListState<Item> {
  const [search, setSearchText] = useState('');
  const [sort, setSort] = useState<Sort>(initialSort);
  const [page, setPage] = useState(0);

  const params = listParams(search, sort, page, extra);
  const query = useQuery(pageQuery<Item>(path, [path, params], params));

  const lastPage = query.data && !query.isPlaceholderData ? query.data.totalPages - 1 : null;
  if (lastPage !== null && lastPage >= 0 && page > lastPage) setPage(lastPage);

  const setSearch = useCallback((text: string) => {
    setSearchText(text);
    setPage(0);
  }, []);

  return { query, search, setSearch, sort, setSort, page, setPage };
}
