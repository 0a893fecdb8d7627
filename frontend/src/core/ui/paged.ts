/** A page of a paged list answer. */
export interface Paged<Item> {
  items: Item[];
  page: number;
  totalPages: number;
  totalItems: number;
}

export type SortDir = 'asc' | 'desc';

export interface Sort {
  field: string;
  dir: SortDir;
}

export function isPaged<Item>(data: Item[] | Paged<Item>): data is Paged<Item> {
  return !Array.isArray(data);
}

/** The `sort` query parameter: "name,asc". */
export function sortParam(sort: Sort): string {
  return `${sort.field},${sort.dir}`;
}
