import { Plus } from 'lucide-react';
import type { ReactNode } from 'react';
import { Button } from './Button';
import { Card } from './Card';
import { DataTable, type Column } from './DataTable';
import type { Paged, Sort } from './paged';
import { PageHeader } from './PageHeader';
import { SearchBar } from './SearchBar';

/**
 * What a list page shows: the answer of its query, and whichever of search, sort and paging the
 * list offers. A `useList` state is one; a register the service pages without search passes only
 * its query and page setter.
 */
export interface ListSource<Row> {
  query: {
    data: Row[] | Paged<Row> | undefined;
    isPending: boolean;
    error: unknown;
    refetch: () => unknown;
  };
  search?: string | undefined;
  /** Without it the page has no search box. */
  setSearch?: ((text: string) => void) | undefined;
  sort?: Sort | undefined;
  setSort?: ((sort: Sort) => void) | undefined;
  setPage?: ((page: number) => void) | undefined;
}

export interface ListPageProps<Row> {
  title: string;
  description?: string | undefined;
  list: ListSource<Row>;
  columns: Column<Row>[];
  rowKey: (row: Row) => string | number;
  searchPlaceholder?: string | undefined;
  /** Filter controls beside the search box (above the table when there is none). */
  filters?: ReactNode;
  /** Header actions of the page's own, shown before the "New …" button. */
  actions?: ReactNode;
  /** The "New …" button's label; shown only with `onNew`. */
  newLabel?: string | undefined;
  onNew?: (() => void) | undefined;
  onRowClick?: ((row: Row) => void) | undefined;
  emptyTitle?: string | undefined;
  /** Between the filters and the table: what the filters find, named and added up. */
  summary?: ReactNode;
  /** The dialogs the page opens. */
  children?: ReactNode;
}

/** A list screen: header with its actions, search and filters, and the paged table. */
export function ListPage<Row>({
  title,
  description,
  list,
  columns,
  rowKey,
  searchPlaceholder,
  filters,
  actions,
  newLabel,
  onNew,
  onRowClick,
  emptyTitle,
  summary,
  children,
}: ListPageProps<Row>) {
  const newButton =
    onNew !== undefined && newLabel !== undefined ? (
      <Button onClick={onNew}>
        <Plus aria-hidden="true" className="size-4" />
        {newLabel}
      </Button>
    ) : undefined;
  const headerActions =
    actions !== undefined || newButton !== undefined ? (
      <>
        {actions}
        {newButton}
      </>
    ) : undefined;

  return (
    <>
      <PageHeader title={title} description={description} actions={headerActions} />
      <Card>
        {list.setSearch !== undefined ? (
          <SearchBar value={list.search ?? ''} onChange={list.setSearch} placeholder={searchPlaceholder}>
            {filters}
          </SearchBar>
        ) : (
          filters !== undefined && <div className="mb-4 flex flex-wrap items-end gap-3">{filters}</div>
        )}
        {summary}
        <DataTable
          columns={columns}
          data={list.query.data}
          rowKey={rowKey}
          isLoading={list.query.isPending}
          error={list.query.error}
          onRetry={() => void list.query.refetch()}
          sort={list.sort}
          onSort={list.setSort}
          onPage={list.setPage}
          onRowClick={onRowClick}
          emptyTitle={emptyTitle}
          cardsWhenNarrow
        />
      </Card>
      {children}
    </>
  );
}
