import { ArrowDown, ArrowUp, ChevronLeft, ChevronRight } from 'lucide-react';
import type { KeyboardEvent, Key, ReactNode } from 'react';
import { Button } from './Button';
import { cx } from './cx';
import { EmptyState } from './EmptyState';
import { ErrorState } from './ErrorState';
import { LoadingState } from './LoadingState';
import { isPaged, type Paged, type Sort } from './paged';
import { useNarrowScreen } from './useNarrowScreen';

export type ColumnAlign = 'left' | 'right' | 'center';

export interface Column<Row> {
  /** Identifies the column; a sortable column sorts by this field. */
  key: string;
  header: ReactNode;
  render: (row: Row) => ReactNode;
  align?: ColumnAlign | undefined;
  sortable?: boolean | undefined;
  className?: string | undefined;
}

export interface DataTableProps<Row> {
  columns: ReadonlyArray<Column<Row>>;
  data: Row[] | Paged<Row> | undefined;
  rowKey: (row: Row) => Key;
  isLoading?: boolean | undefined;
  error?: unknown;
  onRetry?: (() => void) | undefined;
  sort?: Sort | undefined;
  onSort?: ((sort: Sort) => void) | undefined;
  onPage?: ((page: number) => void) | undefined;
  onRowClick?: ((row: Row) => void) | undefined;
  emptyTitle?: string | undefined;
  emptyAction?: ReactNode | undefined;
  /** On a phone-narrow screen each row is a card of its columns instead of a table row. */
  cardsWhenNarrow?: boolean | undefined;
}

const ALIGN: Record<ColumnAlign, string> = {
  left: 'text-left',
  // Figures of equal width keep amounts lined up.
  right: 'text-right tabular-nums',
  center: 'text-center',
};

export function DataTable<Row>({
  columns,
  data,
  rowKey,
  isLoading = false,
  error,
  onRetry,
  sort,
  onSort,
  onPage,
  onRowClick,
  emptyTitle = 'No records found',
  emptyAction,
  cardsWhenNarrow = false,
}: DataTableProps<Row>) {
  const narrow = useNarrowScreen();
  // An error wins over stale rows: they may no longer be true.
  if (error) return <ErrorState error={error} {...(onRetry !== undefined && { onRetry })} />;
  if (isLoading || data === undefined) return <LoadingState />;

  const rows = isPaged(data) ? data.items : data;
  if (rows.length === 0) return <EmptyState title={emptyTitle} action={emptyAction} />;

  const sortBy = (field: string) => {
    if (!onSort) return;
    const dir = sort?.field === field && sort.dir === 'asc' ? 'desc' : 'asc';
    onSort({ field, dir });
  };

  const rowKeyDown = (event: KeyboardEvent<HTMLTableRowElement>, row: Row) => {
    if (event.key === 'Enter' || event.key === ' ') {
      event.preventDefault();
      onRowClick?.(row);
    }
  };

  const pager = isPaged(data) && data.totalPages > 1 && onPage !== undefined && <Pager page={data} onPage={onPage} />;
  if (cardsWhenNarrow && narrow) {
    return (
      <div>
        <RowCards columns={columns} rows={rows} rowKey={rowKey} onRowClick={onRowClick} />
        {pager}
      </div>
    );
  }

  return (
    <div>
      <div className="overflow-x-auto rounded-xl border border-slate-200 bg-white">
        <table className="w-full border-collapse text-sm">
          <thead className="bg-slate-50 text-xs font-semibold tracking-wide text-slate-600 uppercase">
            <tr>
              {columns.map((column) => {
                const align = column.align ?? 'left';
                const sorted = sort?.field === column.key ? sort.dir : undefined;
                const canSort = column.sortable === true && onSort !== undefined;
                return (
                  <th
                    key={column.key}
                    scope="col"
                    aria-sort={sorted === 'asc' ? 'ascending' : sorted === 'desc' ? 'descending' : undefined}
                    className={cx('px-3 py-2.5 whitespace-nowrap', ALIGN[align], column.className)}
                  >
                    {canSort ? (
                      <button
                        type="button"
                        onClick={() => sortBy(column.key)}
                        className={cx(
                          'inline-flex items-center gap-1 rounded uppercase hover:text-ink',
                          align === 'right' && 'flex-row-reverse',
                        )}
                      >
                        {column.header}
                        {sorted === 'asc' && <ArrowUp aria-hidden="true" className="size-3.5" />}
                        {sorted === 'desc' && <ArrowDown aria-hidden="true" className="size-3.5" />}
                      </button>
                    ) : (
                      column.header
                    )}
                  </th>
                );
              })}
            </tr>
          </thead>
          <tbody>
            {rows.map((row) => (
              <tr
                key={rowKey(row)}
                {...(onRowClick !== undefined && {
                  onClick: () => onRowClick(row),
                  onKeyDown: (event: KeyboardEvent<HTMLTableRowElement>) => rowKeyDown(event, row),
                  tabIndex: 0,
                })}
                className={cx(
                  'border-t border-slate-100',
                  onRowClick !== undefined && 'cursor-pointer hover:bg-brand-50 focus-visible:bg-brand-50',
                )}
              >
                {columns.map((column) => (
                  <td
                    key={column.key}
                    className={cx('px-3 py-2 align-middle', ALIGN[column.align ?? 'left'], column.className)}
                  >
                    {column.render(row)}
                  </td>
                ))}
              </tr>
            ))}
          </tbody>
        </table>
      </div>
      {pager}
    </div>
  );
}

interface RowCardsProps<Row> {
  columns: ReadonlyArray<Column<Row>>;
  rows: Row[];
  rowKey: (row: Row) => Key;
  onRowClick?: ((row: Row) => void) | undefined;
}

/** Rows as cards: the first column as the card's title, the others as label and value. */
function RowCards<Row>({ columns, rows, rowKey, onRowClick }: RowCardsProps<Row>) {
  const [title, ...rest] = columns;
  return (
    <ul aria-label="Records" className="flex flex-col gap-2">
      {rows.map((row) => (
        <li key={rowKey(row)}>
          <div
            {...(onRowClick !== undefined && {
              role: 'button',
              tabIndex: 0,
              onClick: () => onRowClick(row),
              onKeyDown: (event: KeyboardEvent<HTMLDivElement>) => {
                if (event.key === 'Enter' || event.key === ' ') {
                  event.preventDefault();
                  onRowClick(row);
                }
              },
            })}
            className={cx(
              'rounded-xl border border-slate-200 bg-white px-3 py-2 text-sm',
              onRowClick !== undefined && 'cursor-pointer hover:bg-brand-50 focus-visible:bg-brand-50',
            )}
          >
            {title !== undefined && <div className="font-medium text-ink">{title.render(row)}</div>}
            <dl className="mt-1 grid grid-cols-[auto_minmax(0,1fr)] gap-x-3 gap-y-0.5">
              {rest.map((column) => (
                <div key={column.key} className="contents">
                  <dt className="text-xs text-slate-500">{column.header}</dt>
                  <dd className="min-w-0 text-right break-words tabular-nums">{column.render(row)}</dd>
                </div>
              ))}
            </dl>
          </div>
        </li>
      ))}
    </ul>
  );
}

function Pager<Row>({ page, onPage }: { page: Paged<Row>; onPage: (page: number) => void }) {
  const first = page.page <= 0;
  const last = page.page >= page.totalPages - 1;
  return (
    <nav aria-label="Pages" className="flex items-center justify-between gap-3 px-1 py-3 text-sm text-slate-600">
      <span>
        {`Page ${page.page + 1} of ${page.totalPages} · ${page.totalItems} records`}
      </span>
      <div className="flex gap-2">
        <Button variant="secondary" size="sm" aria-label="Previous page" title="Previous page" disabled={first} onClick={() => onPage(page.page - 1)}>
          <ChevronLeft aria-hidden="true" className="size-4" />
        </Button>
        <Button variant="secondary" size="sm" aria-label="Next page" title="Next page" disabled={last} onClick={() => onPage(page.page + 1)}>
          <ChevronRight aria-hidden="true" className="size-4" />
        </Button>
      </div>
    </nav>
  );
}
