import { configure, screen, waitFor, within } from '@testing-library/react';
import { afterEach, describe, expect, it } from 'vitest';
import { stopApp } from '../../../test/startApp';
import { pathOf } from '../../../test/loopbackService';
import { openPurchases, paged } from '../testFixtures';
import type { PurchaseInvoiceRow } from '../types';

afterEach(stopApp);
configure({ asyncUtilTimeout: 3_000 });

const ROWS: PurchaseInvoiceRow[] = [
  { id: 'x1', documentNo: 'PUR-1', supplierInvoiceDate: '2026-03-05', supplierInvoiceNo: 'KP/100', supplierName: 'Karnataka Pharma', warehouseCode: 'MAIN', totalAmount: '123456.5', status: 'POSTED' },
  { id: 'd1', documentNo: null, supplierInvoiceDate: '2026-03-06', supplierInvoiceNo: 'MD/7', supplierName: 'Mysore Drug House', warehouseCode: 'COLD', totalAmount: '0.00', status: 'DRAFT' },
];

describe('the purchase invoice register', { timeout: 20_000 }, () => {
  it('lists bills newest first, filters by status from the first page, and opens a bill', async () => {
    const { user, sent } = await openPurchases('/purchases/invoices', ['PURCHASE_VIEW', 'PURCHASE_CREATE'], (request) =>
      request.method === 'GET' && pathOf(request) === '/purchase-invoices'
        ? { status: 200, body: paged(ROWS, Number.parseInt(request.query.page ?? '0', 10), 5, 250) }
        : request.method === 'GET' && pathOf(request) === '/purchase-invoices/d1'
          ? { status: 404, body: { detail: 'Gone' } }
          : undefined,
    );
    await screen.findByRole('cell', { name: 'PUR-1' }, { timeout: 5_000 });
    expect(screen.getByText('Supplier bills. Posting a bill receives its goods into stock.')).toBeInTheDocument();
    expect(screen.getByPlaceholderText('Search document no., supplier invoice no. or supplier')).toBeInTheDocument();
    const cells = (name: string) => within(screen.getByRole('cell', { name }).closest('tr')!).getAllByRole('cell').map((cell) => cell.textContent);
    expect(cells('PUR-1')).toEqual(['PUR-1', '05/03/2026', 'KP/100', 'Karnataka Pharma', 'MAIN', '₹1,23,456.50', 'POSTED']);
    expect(cells('Draft')).toEqual(['Draft', '06/03/2026', 'MD/7', 'Mysore Drug House', 'COLD', '₹0.00', 'DRAFT']);
    expect(sent('GET', '/purchase-invoices')[0]?.query).toEqual({ sort: 'date,desc', page: '0', size: '50' });
    expect(screen.getByRole('button', { name: 'Bill date' })).toBeInTheDocument();
    expect(screen.queryByRole('button', { name: 'Supplier' })).not.toBeInTheDocument();

    const status = screen.getByLabelText('Status');
    expect(within(status).getAllByRole('option').map((option) => option.textContent)).toEqual(['All statuses', 'DRAFT', 'POSTED', 'CANCELLED']);
    await user.selectOptions(status, 'POSTED');
    await user.click(screen.getByRole('button', { name: 'Next page' }));
    await user.click(screen.getByRole('button', { name: 'Next page' }));
    await waitFor(() => expect(sent('GET', '/purchase-invoices').at(-1)?.query).toMatchObject({ status: 'POSTED', page: '2' }));
    expect(await screen.findByText('Page 3 of 5 · 250 records')).toBeInTheDocument();
    await user.selectOptions(status, 'All statuses');
    expect(await screen.findByText('Page 1 of 5 · 250 records')).toBeInTheDocument();
    await user.type(screen.getByLabelText('Search'), 'KP');
    await waitFor(() => expect(sent('GET', '/purchase-invoices').at(-1)?.query).toMatchObject({ q: 'KP', page: '0' }));

    await user.click(screen.getByRole('button', { name: 'New purchase' }));
    expect(window.location.pathname).toBe('/purchases/invoices/new');
    window.history.back();
    await user.click(await screen.findByRole('cell', { name: 'Draft' }));
    await waitFor(() => expect(window.location.pathname).toBe('/purchases/invoices/d1'));
  });

  it('offers "New purchase" only to users who may create purchases', async () => {
    await openPurchases('/purchases/invoices', ['PURCHASE_VIEW'], (request) =>
      request.method === 'GET' && pathOf(request) === '/purchase-invoices' ? { status: 200, body: paged([]) } : undefined,
    );
    expect(await screen.findByText('No purchase invoices yet', undefined, { timeout: 5_000 })).toBeInTheDocument();
    expect(screen.queryByRole('button', { name: 'New purchase' })).not.toBeInTheDocument();
  });
});
