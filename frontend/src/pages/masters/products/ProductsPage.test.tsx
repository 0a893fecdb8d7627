import { screen, waitFor, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { afterEach, describe, expect, it } from 'vitest';
import { startApp, stopApp } from '../../../test/startApp';
import type { ReceivedRequest } from '../../../test/loopbackService';
import { LOOKUPS, envelope, paged, pathOf, queryOf, row } from './testFixtures';

afterEach(stopApp);

const ROWS = [
  row(),
  row({ id: 'p2', code: 'AZI-1', name: 'Azithral', strength: null, genericName: null, scheduleCode: 'H1', manufacturerName: null, ptr: null, status: 'INACTIVE' }),
];

async function openList(permissions = ['PRODUCT_VIEW', 'PRODUCT_CREATE']) {
  const started = await startApp({
    path: '/products',
    permissions,
    answer: (request) => {
      const path = pathOf(request);
      if (path === '/products') return paged(ROWS);
      if (path === '/lookups') return { status: 200, body: LOOKUPS };
      if (path === '/products/p1') return { status: 200, body: envelope() };
      if (path === '/products/p1/schemes') return { status: 200, body: [] };
      return undefined;
    },
  });
  const table = await screen.findByRole('table', {}, { timeout: 5_000 });
  const listReads = () => started.service.received.filter((request) => request.method === 'GET' && pathOf(request) === '/products');
  return { ...started, user: userEvent.setup(), table, listReads };
}

describe('products list', () => {
  it('shows the columns, the schedule badge and missing values as a dash', async () => {
    const { table } = await openList();
    expect(screen.getByRole('heading', { level: 1, name: 'Products' })).toBeInTheDocument();
    expect(screen.getByText('Medicines and other items, with packing, tax and pricing.')).toBeInTheDocument();
    const headers = within(table).getAllByRole('columnheader').map((cell) => cell.textContent);
    expect(headers).toEqual(['Code', 'Product', 'Manufacturer', 'HSN / GST', 'MRP', 'PTR', 'Status']);
    const [, para, azi] = within(table).getAllByRole('row');
    expect(para).toHaveTextContent('Paracetamol500 mgAcetaminophen');
    expect(para).toHaveTextContent('3004 · GST12');
    expect(para).toHaveTextContent('₹30.00');
    expect(para).not.toHaveTextContent('Sch');
    expect(within(azi as HTMLElement).getByText('Sch H1')).toBeInTheDocument();
    expect(azi).toHaveTextContent('AZI-1Azithral');
    expect(within(azi as HTMLElement).getAllByText('—')).toHaveLength(2);
  });

  it('starts on active products by name and sends the filters, search and sort chosen', async () => {
    const { user, listReads } = await openList();
    const last = () => queryOf(listReads().at(-1) as ReceivedRequest);
    expect(queryOf(listReads()[0] as ReceivedRequest)).toEqual({ sort: 'name,asc', page: '0', size: '50', status: 'ACTIVE' });

    await user.selectOptions(screen.getByRole('combobox', { name: 'Manufacturer filter' }), 'Sun Pharma');
    await user.selectOptions(screen.getByRole('combobox', { name: 'Category filter' }), 'Analgesics');
    await user.selectOptions(screen.getByRole('combobox', { name: 'Status filter' }), 'All statuses');
    await user.type(screen.getByPlaceholderText('Search name, generic, code or barcode'), 'para');
    await user.click(screen.getByRole('button', { name: 'Manufacturer' }));
    await waitFor(() =>
      expect(last()).toEqual({ q: 'para', sort: 'manufacturer,asc', page: '0', size: '50', manufacturerId: 'm2', categoryId: 'c1' }),
    );
  });

  it('opens a product on click and a new one from the header', async () => {
    const { user, table } = await openList();
    await user.click(within(table).getByText('Paracetamol'));
    expect(await screen.findByRole('heading', { level: 1, name: 'Paracetamol (P-0001)' })).toBeInTheDocument();
    expect(window.location.pathname).toBe('/products/p1');
    await user.click(screen.getByRole('button', { name: 'Back' }));
    await user.click(await screen.findByRole('button', { name: 'New product' }));
    expect(await screen.findByRole('heading', { level: 1, name: 'New product' })).toBeInTheDocument();
  });

  it('offers no "New product" without PRODUCT_CREATE', async () => {
    await openList(['PRODUCT_VIEW']);
    expect(screen.queryByRole('button', { name: 'New product' })).not.toBeInTheDocument();
  });

  it('says so when nothing is found', async () => {
    await startApp({
      path: '/products',
      permissions: ['PRODUCT_VIEW'],
      answer: (request) => (pathOf(request) === '/products' ? paged([]) : { status: 200, body: LOOKUPS }),
    });
    expect(await screen.findByText('No products found', {}, { timeout: 5_000 })).toBeInTheDocument();
  });
});
