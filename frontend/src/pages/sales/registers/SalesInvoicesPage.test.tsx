import { configure, screen, waitFor, within } from '@testing-library/react';
import { describe, expect, it, vi } from 'vitest';
import { queryOf } from '../testFixtures';
import { invoiceRow, openRegister, paged, JANUARY_2027, onFourthOfJanuary2027 } from './testFixtures';

onFourthOfJanuary2027();
const JANUARY = JANUARY_2027;
configure({ asyncUtilTimeout: 3_000 });

const ROWS = [
  invoiceRow({ id: 'd1', documentNo: null, status: 'DRAFT', paymentStatus: 'UNPAID', outstanding: '0.00', totalAmount: '500.00' }),
  invoiceRow({ id: 'p1', documentNo: 'INV-1', status: 'POSTED', paymentStatus: 'PARTIAL', outstanding: '400.00', invoiceType: 'RETAIL' }),
  invoiceRow({ id: 'p2', documentNo: 'INV-2', status: 'POSTED', paymentStatus: 'PAID', outstanding: '0.00' }),
  invoiceRow({ id: 'x1', documentNo: 'INV-3', status: 'CANCELLED', paymentStatus: 'UNPAID', outstanding: '0.00' }),
];

/** The register answering every page with the same rows, as page n of `totalPages`. */
function register(permissions: string[], totalPages = 1) {
  const totals = { count: ROWS.length * totalPages, totalAmount: '1234567.5', outstanding: '400' };
  return openRegister('/sales/invoices', permissions, (request) =>
    request.method === 'GET' && request.path.startsWith('/sales-invoices?')
      ? { status: 200, body: { ...paged(ROWS, Number(queryOf(request).get('page') ?? 0), totalPages, ROWS.length * totalPages), totals } }
      : undefined,
  );
}

const row = (number: string) => screen.getByRole('cell', { name: number }).closest('tr')!;

describe('the sales invoice register', { timeout: 20_000 }, () => {
  it('shows drafts as "Draft" with no amount due, and the payment state only while a posted invoice is owed', async () => {
    await register(['SALES_VIEW']);
    await screen.findByRole('heading', { level: 1, name: 'Sales invoices' }, { timeout: 5_000 });
    const draft = within(await screen.findByRole('cell', { name: 'Draft' }).then((cell) => cell.closest('tr')!));
    expect(draft.getByText('DRAFT')).toBeInTheDocument();
    expect(draft.getByText('₹500.00')).toBeInTheDocument();
    expect(draft.getAllByRole('cell')[5]).toHaveTextContent(/^—$/);

    const partly = within(row('INV-1'));
    expect(partly.getByText('Retail')).toBeInTheDocument();
    expect(partly.getAllByRole('cell')[5]).toHaveTextContent('₹400.00');
    expect(partly.getByText('POSTED')).toBeInTheDocument();
    expect(partly.getByText('PARTIAL')).toBeInTheDocument();

    const paid = within(row('INV-2'));
    expect(paid.getByText('Wholesale')).toBeInTheDocument();
    expect(paid.getByText('POSTED')).toBeInTheDocument();
    expect(paid.queryByText('PAID')).not.toBeInTheDocument();

    const cancelled = within(row('INV-3'));
    expect(cancelled.getAllByRole('cell')[5]).toHaveTextContent(/^—$/);
    expect(cancelled.queryByText('UNPAID')).not.toBeInTheDocument();

    // Without SALES_CREATE there is nothing to start.
    expect(screen.queryByRole('button', { name: 'New wholesale invoice' })).not.toBeInTheDocument();
    expect(screen.queryByRole('button', { name: 'Retail POS' })).not.toBeInTheDocument();
  });

  it('asks for each search, filter, sort and page, leaving out empty filters', async () => {
    const { user, sent } = await register(['SALES_VIEW'], 3);
    await screen.findByRole('cell', { name: 'INV-1' }, { timeout: 5_000 });
    const lastQuery = () => Object.fromEntries(queryOf(sent('GET', '/sales-invoices').at(-1)!));
    expect(lastQuery()).toEqual({ sort: 'date,desc', page: '0', size: '50', ...JANUARY });
    expect(screen.getByRole('option', { name: 'Type: all' })).toBeInTheDocument();

    await user.click(screen.getByRole('button', { name: 'Next page' }));
    await waitFor(() => expect(lastQuery()).toMatchObject({ page: '1' }));
    await user.selectOptions(screen.getByLabelText('Type'), 'RETAIL');
    await user.selectOptions(screen.getByLabelText('Status'), 'POSTED');
    await user.selectOptions(screen.getByLabelText('Payment'), 'PARTIAL');
    // A filter keeps the page; a new sort too.
    await waitFor(() =>
      expect(lastQuery()).toEqual({ sort: 'date,desc', page: '1', size: '50', type: 'RETAIL', status: 'POSTED', paymentStatus: 'PARTIAL', ...JANUARY }),
    );
    await user.click(screen.getByRole('button', { name: 'Total' }));
    await waitFor(() => expect(lastQuery()).toMatchObject({ sort: 'total,asc', page: '1' }));
    await user.click(screen.getByRole('button', { name: 'Total' }));
    await waitFor(() => expect(lastQuery()).toMatchObject({ sort: 'total,desc' }));
    for (const [header, key] of [['Invoice', 'documentNo'], ['Customer', 'customer'], ['Status', 'status'], ['Date', 'date']] as const) {
      await user.click(screen.getByRole('button', { name: header }));
      await waitFor(() => expect(lastQuery()).toMatchObject({ sort: `${key},asc` }));
    }
    // A search starts again at the first page.
    await user.type(screen.getByRole('searchbox', { name: 'Search' }), 'asha');
    await waitFor(() => expect(lastQuery()).toMatchObject({ q: 'asha', page: '0', type: 'RETAIL' }));
    await user.selectOptions(screen.getByLabelText('Payment'), 'Payment: all');
    await waitFor(() => expect(lastQuery()).not.toHaveProperty('paymentStatus'));
    expect(screen.getByLabelText('Search')).toHaveAttribute('placeholder', 'Search invoice no., customer or phone');
  });

  it('names its filters, adds up the filtered rows, moves between periods and exports every filtered row', async () => {
    const { user, sent } = await register(['SALES_VIEW'], 2);
    await screen.findByRole('cell', { name: 'INV-1' }, { timeout: 5_000 });
    expect(screen.getByLabelText('Totals')).toHaveTextContent('8 invoices · total ₹12,34,567.50 · outstanding ₹400.00');
    expect(screen.getByLabelText('Active filters')).toHaveTextContent('Showing 01/01/2027 – 31/01/2027');
    expect(screen.getByLabelText('Period')).toHaveDisplayValue('This month');
    const lastQuery = () => Object.fromEntries(queryOf(sent('GET', '/sales-invoices').at(-1)!));

    for (const [preset, from, to] of [
      ['Last month', '2026-12-01', '2026-12-31'],
      ['Today', '2027-01-04', '2027-01-04'],
      ['This financial year', '2026-04-01', '2027-03-31'],
    ] as const) {
      await user.selectOptions(screen.getByLabelText('Period'), preset);
      await waitFor(() => expect(lastQuery()).toMatchObject({ from, to }));
    }
    await user.selectOptions(screen.getByLabelText('Status'), 'POSTED');
    await user.type(screen.getByRole('searchbox', { name: 'Search' }), 'asha');
    await waitFor(() => expect(screen.getByLabelText('Active filters')).toHaveTextContent('Showing 01/04/2026 – 31/03/2027 · POSTED · “asha”'));
    // Typing a day makes the period one of the user's own.
    await user.clear(screen.getByLabelText('From'));
    await user.type(screen.getByLabelText('From'), '2026-05-01');
    await waitFor(() => expect(lastQuery()).toMatchObject({ from: '2026-05-01', to: '2027-03-31', status: 'POSTED', q: 'asha' }));
    expect(screen.getByLabelText('Period')).toHaveDisplayValue('Custom dates');

    const files: Blob[] = [];
    vi.spyOn(URL, 'createObjectURL').mockImplementation((blob) => {
      files.push(blob as Blob);
      return 'blob:register';
    });
    vi.spyOn(URL, 'revokeObjectURL').mockImplementation(() => undefined);
    vi.spyOn(HTMLAnchorElement.prototype, 'click').mockImplementation(() => undefined);
    const before = sent('GET', '/sales-invoices').length;
    await user.click(screen.getByRole('button', { name: 'Export to Excel' }));
    await waitFor(() => expect(files).toHaveLength(1));
    const pages = sent('GET', '/sales-invoices').slice(before).map((request) => Object.fromEntries(queryOf(request)));
    expect(pages).toEqual([0, 1].map((page) => ({ q: 'asha', sort: 'date,desc', status: 'POSTED', from: '2026-05-01', to: '2027-03-31', page: String(page), size: '200' })));
    const text = await files[0]!.text();
    const lines = text.replace(/^\uFEFF/, '').split('\r\n');
    expect(lines[0]).toBe('Invoice,Date,Customer,Type,Total,Outstanding,Status,Payment');
    expect(lines).toHaveLength(ROWS.length * 2 + 2);
    expect(lines[2]).toMatch(/^INV-1,\d{2}\/\d{2}\/\d{4},[^,]+,RETAIL,/);
  });

  it('opens an invoice from its row and starts new bills with SALES_CREATE', async () => {
    const { user } = await register(['SALES_VIEW', 'SALES_CREATE']);
    await user.click(await screen.findByRole('cell', { name: 'INV-2' }, { timeout: 5_000 }));
    await waitFor(() => expect(window.location.pathname).toBe('/sales/invoices/p2'));

    window.history.back();
    await user.click(await screen.findByRole('button', { name: 'New wholesale invoice' }));
    await waitFor(() => expect(window.location.pathname).toBe('/sales/invoices/new'));
    window.history.back();
    await user.click(await screen.findByRole('button', { name: 'Retail POS' }));
    await waitFor(() => expect(window.location.pathname).toBe('/sales/pos'));
  });

  it('says so when there is no invoice yet', async () => {
    await openRegister('/sales/invoices', ['SALES_VIEW'], (request) =>
      request.path.startsWith('/sales-invoices?') ? { status: 200, body: paged([]) } : undefined,
    );
    expect(await screen.findByText('No sales invoices yet', undefined, { timeout: 5_000 })).toBeInTheDocument();
  });
});
