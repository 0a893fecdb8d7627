import { render, screen, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { describe, expect, it, vi } from 'vitest';
import { ApiError } from '../api/apiError';
import { DataTable, type Column } from './DataTable';
import type { Paged } from './paged';

interface Customer {
  id: string;
  name: string;
  creditLimit: number;
}

const rows: Customer[] = [
  { id: 'c1', name: 'Asha Medicals', creditLimit: 50000 },
  { id: 'c2', name: 'Bharat Pharma', creditLimit: 125000 },
];

const columns: Column<Customer>[] = [
  { key: 'name', header: 'Name', render: (row) => row.name, sortable: true },
  { key: 'creditLimit', header: 'Credit limit', render: (row) => row.creditLimit, align: 'right', sortable: true },
  { key: 'note', header: 'Note', render: () => '' },
];

function paged(page: number, totalPages: number, totalItems = 120): Paged<Customer> {
  return { items: rows, page, totalPages, totalItems };
}

describe('DataTable states', () => {
  it('shows the error state even when stale rows exist, with retry', async () => {
    const user = userEvent.setup();
    const onRetry = vi.fn();
    render(
      <DataTable columns={columns} data={rows} rowKey={(row) => row.id} error={new ApiError('Server down', { status: 500 })} onRetry={onRetry} />,
    );
    expect(screen.getByText('Server down')).toBeInTheDocument();
    expect(screen.queryByText('Asha Medicals')).not.toBeInTheDocument();
    await user.click(screen.getByRole('button', { name: 'Try again' }));
    expect(onRetry).toHaveBeenCalledTimes(1);
  });

  it.each([
    ['loading', { isLoading: true, data: rows }],
    ['no data yet', { data: undefined }],
  ])('shows the loading indicator when %s', (_name, props) => {
    render(<DataTable columns={columns} rowKey={(row) => row.id} {...props} />);
    expect(screen.getByRole('status')).toHaveTextContent('Loading…');
    expect(screen.queryByRole('table')).not.toBeInTheDocument();
  });

  it.each([
    ['an empty list', [] as Customer[], 'No records found', undefined],
    ['an empty page', { items: [], page: 0, totalPages: 0, totalItems: 0 }, 'No customers found', 'No customers found'],
  ])('shows the empty state for %s', (_name, data, title, emptyTitle) => {
    render(
      <DataTable
        columns={columns}
        rowKey={(row) => row.id}
        data={data}
        emptyTitle={emptyTitle}
        emptyAction={<button type="button">New customer</button>}
      />,
    );
    expect(screen.getByText(title)).toBeInTheDocument();
    expect(screen.getByRole('button', { name: 'New customer' })).toBeInTheDocument();
  });
});

describe('DataTable sorting', () => {
  it.each([
    ['flips the sorted column to desc', { field: 'name', dir: 'asc' as const }, 'Name', { field: 'name', dir: 'desc' }],
    ['flips a desc column back to asc', { field: 'name', dir: 'desc' as const }, 'Name', { field: 'name', dir: 'asc' }],
    ['sorts another column asc', { field: 'name', dir: 'desc' as const }, 'Credit limit', { field: 'creditLimit', dir: 'asc' }],
  ])('%s', async (_name, sort, header, expected) => {
    const user = userEvent.setup();
    const onSort = vi.fn();
    render(<DataTable columns={columns} data={rows} rowKey={(row) => row.id} sort={sort} onSort={onSort} />);
    await user.click(screen.getByRole('button', { name: header }));
    expect(onSort).toHaveBeenCalledWith(expected);
  });

  it('announces the sorted column and offers no sort buttons without onSort', () => {
    const { rerender } = render(
      <DataTable columns={columns} data={rows} rowKey={(row) => row.id} sort={{ field: 'creditLimit', dir: 'desc' }} onSort={() => undefined} />,
    );
    expect(screen.getByRole('columnheader', { name: 'Credit limit' })).toHaveAttribute('aria-sort', 'descending');
    expect(screen.getByRole('columnheader', { name: 'Name' })).not.toHaveAttribute('aria-sort');
    expect(screen.queryByRole('button', { name: 'Note' })).not.toBeInTheDocument();

    rerender(<DataTable columns={columns} data={rows} rowKey={(row) => row.id} sort={{ field: 'name', dir: 'asc' }} />);
    expect(screen.queryByRole('button', { name: 'Name' })).not.toBeInTheDocument();
    expect(screen.getByRole('columnheader', { name: 'Name' })).toHaveAttribute('aria-sort', 'ascending');
  });

  it('uses equal-width figures in right-aligned cells', () => {
    render(<DataTable columns={columns} data={rows} rowKey={(row) => row.id} />);
    expect(screen.getByRole('cell', { name: '125000' })).toHaveClass('text-right', 'tabular-nums');
  });
});

describe('DataTable rows and pager', () => {
  it('opens a row by click and by Enter', async () => {
    const user = userEvent.setup();
    const onRowClick = vi.fn();
    render(<DataTable columns={columns} data={rows} rowKey={(row) => row.id} onRowClick={onRowClick} />);
    await user.click(screen.getByText('Asha Medicals'));
    screen.getByText('Bharat Pharma').closest('tr')?.focus();
    await user.keyboard('{Enter}');
    expect(onRowClick.mock.calls.map(([row]) => (row as Customer).id)).toEqual(['c1', 'c2']);
  });

  it('shows no pager for a single page', () => {
    render(<DataTable columns={columns} data={paged(0, 1)} rowKey={(row) => row.id} onPage={() => undefined} />);
    expect(screen.queryByRole('button', { name: 'Next page' })).not.toBeInTheDocument();
  });

  it('shows no pager without onPage', () => {
    render(<DataTable columns={columns} data={paged(0, 3)} rowKey={(row) => row.id} />);
    expect(screen.queryByRole('button', { name: 'Next page' })).not.toBeInTheDocument();
  });

  it.each([
    ['first page', 0, 'Page 1 of 3 · 120 records', { previous: false, next: true }],
    ['middle page', 1, 'Page 2 of 3 · 120 records', { previous: true, next: true }],
    ['last page', 2, 'Page 3 of 3 · 120 records', { previous: true, next: false }],
  ])('on the %s', async (_name, page, text, enabled) => {
    const user = userEvent.setup();
    const onPage = vi.fn();
    render(<DataTable columns={columns} data={paged(page, 3)} rowKey={(row) => row.id} onPage={onPage} />);
    const pager = screen.getByRole('navigation', { name: 'Pages' });
    expect(within(pager).getByText(text)).toBeInTheDocument();

    const previous = within(pager).getByRole('button', { name: 'Previous page' });
    const next = within(pager).getByRole('button', { name: 'Next page' });
    expect(previous.hasAttribute('disabled')).toBe(!enabled.previous);
    expect(next.hasAttribute('disabled')).toBe(!enabled.next);

    if (enabled.previous) await user.click(previous);
    if (enabled.next) await user.click(next);
    expect(onPage.mock.calls).toEqual([
      ...(enabled.previous ? [[page - 1]] : []),
      ...(enabled.next ? [[page + 1]] : []),
    ]);
  });
});

describe('DataTable on a phone-narrow screen', () => {
  it('shows each row as a card of its columns, still opening the row, and a table again once wide', async () => {
    let narrow = true;
    const listeners = new Set<() => void>();
    vi.stubGlobal('matchMedia', (query: string) => ({
      get matches() {
        return narrow && query.includes('max-width');
      },
      addEventListener: (_: string, listener: () => void) => listeners.add(listener),
      removeEventListener: (_: string, listener: () => void) => listeners.delete(listener),
    }));
    try {
      const user = userEvent.setup();
      const opened: string[] = [];
      const { rerender } = render(
        <DataTable columns={columns} data={rows} rowKey={(row) => row.id} onRowClick={(row) => opened.push(row.id)} cardsWhenNarrow />,
      );
      expect(screen.queryByRole('table')).not.toBeInTheDocument();
      const cards = within(screen.getByRole('list', { name: 'Records' })).getAllByRole('button');
      expect(cards[1]).toHaveTextContent('Bharat PharmaCredit limit125000Note');
      await user.click(cards[1]!);
      expect(opened).toEqual(['c2']);
      narrow = false;
      listeners.forEach((listener) => listener());
      rerender(<DataTable columns={columns} data={rows} rowKey={(row) => row.id} cardsWhenNarrow />);
      expect(await screen.findByRole('table')).toBeInTheDocument();
    } finally {
      vi.unstubAllGlobals();
    }
  });
});
