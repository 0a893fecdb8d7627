import { Plus } from 'lucide-react';
import type { ReactNode } from 'react';
import { Button } from './Button';
import { Card } from './Card';
import { DataTable, type Column } from './DataTable';
import { PageHeader } from './PageHeader';
import { SearchBar } from './SearchBar';
import type { ListState } from './useList';

export interface ListPageProps<Row> {
  title: string;
  description?: string | undefined;
  /** The page's `useList` state: search, sort, page and the query. */
  list: ListState<Row>;
  columns: Column<Row>[];
  rowKey: (row: Row) => string | number;
  searchPlaceholder?: string | undefined;
  /** Filter controls beside the search box. */
  filters?: ReactNode;
  /** The "New …" button's label; shown only with `onNew`. */
  newLabel?: string | undefined;
  onNew?: (() => void) | undefined;
  onRowClick?: ((row: Row) => void) | undefined;
  emptyTitle?: string | undefined;
  /** The dialogs the page opens. */
  children?: ReactNode;
}

/** A master list: header with its "New" button, search, filters and the paged table. */
export function ListPage<Row>({
  title,
  description,
  list,
  columns,
  rowKey,
  searchPlaceholder,
  filters,
  newLabel,
  onNew,
  onRowClick,
  emptyTitle,
  children,
}: ListPageProps<Row>) {
  return (
    <>
      <PageHeader
        title={title}
        description={description}
        actions={
          onNew !== undefined && newLabel !== undefined ? (
            <Button onClick={onNew}>
              <Plus aria-hidden="true" className="size-4" />
              {newLabel}
            </Button>
          ) : undefined
        }
      />
      <Card>
        <SearchBar value={list.search} onChange={list.setSearch} placeholder={searchPlaceholder}>
          {filters}
        </SearchBar>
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
        />
      </Card>
      {children}
    </>
  );
}
