import { configure, screen, waitFor, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { afterEach, describe, expect, it } from 'vitest';
import { pathOf, type Answer, type ReceivedRequest } from '../../test/loopbackService';
import { startApp, stopApp } from '../../test/startApp';

afterEach(stopApp);
configure({ asyncUtilTimeout: 3_000 });

type Override = (request: ReceivedRequest) => Answer | undefined;

const paged = <Item,>(items: Item[], page = 0, totalPages = 1) => ({ items, page, totalPages, totalItems: items.length });

const LOOKUPS = {
  branches: [{ id: 'b1', code: 'HQ', name: 'Head office' }],
  warehouses: [
    { id: 'w1', code: 'MAIN', name: 'Main store', branchId: 'b1' },
    { id: 'w2', code: 'COLD', name: 'Cold room', branchId: 'b1' },
  ],
  manufacturers: [], categories: [], dosageForms: [], schedules: [], taxProfiles: [], units: [], priceLists: [], customerTypes: [],
};

const PRODUCT = { id: 'p1', code: 'P00001', name: 'Dolo 650', strength: '650 mg', manufacturerName: 'Micro Labs', mrp: '30.00' };

const stockRow = (extra: Record<string, unknown>) => ({
  productId: 'p1', code: 'P00001', name: 'Dolo', strength: '650 mg', onHand: '0', reserved: '0', available: '0',
  baseUnit: 'Tablet', reorderLevel: null, nearestExpiry: null, ...extra,
});

function reads(request: ReceivedRequest): Answer | undefined {
  if (request.method !== 'GET') return undefined;
  const path = pathOf(request);
  if (path === '/lookups') return { body: LOOKUPS };
  if (path === '/products') return { body: paged([PRODUCT]) };
  if (path === '/inventory/reconciliation') return { body: { reconciled: false, mismatches: [{}, {}] } };
  if (path === '/inventory/stock/p1')
    return {
      body: [
        { warehouseId: 'w1', warehouse: 'Main store', batchId: 'bt1', batchNo: 'DL1', expiryDate: '2028-01-31', onHand: '40', reserved: '0', available: '40', status: 'ACTIVE' },
        { warehouseId: 'w1', warehouse: 'Main store', batchId: 'bt2', batchNo: 'DL2', expiryDate: '2028-06-30', onHand: '5', reserved: '0', available: '5', status: 'QUARANTINED' },
      ],
    };
  return undefined;
}

async function open(path: string, permissions: string[], override?: Override) {
  const started = await startApp({ path, permissions, answer: (request) => override?.(request) ?? reads(request) });
  const sent = (method: string, at: string) => started.service.received.filter((r) => r.method === method && pathOf(r) === at);
  return { ...started, user: userEvent.setup(), sent };
}

const dialog = () => within(screen.getByRole('dialog'));
/** A warehouse select once the lookups have filled it. */
async function warehouse(label: RegExp) {
  const select = dialog().getByLabelText(label);
  await waitFor(() => expect(within(select).getByRole('option', { name: 'COLD - Cold room' })).toBeInTheDocument());
  return select;
}
const cellsOf = (cell: HTMLElement) => within(cell.closest('tr')!).getAllByRole('cell').map((c) => c.textContent);

describe('the stock list', { timeout: 20_000 }, () => {
  it('marks low stock, shows the mismatches and starts a filter again at page 1', async () => {
    const { user, service } = await open('/inventory/stock', ['INVENTORY_VIEW'], (request) =>
      request.method === 'GET' && pathOf(request) === '/inventory/stock'
        ? {
            body: paged(
              [stockRow({ code: 'P1', name: 'Zero', available: '0' }), stockRow({ productId: 'p2', code: 'P2', name: 'One', available: '1', onHand: '1' })],
              Number(request.query.page ?? 0),
              5,
            ),
          }
        : undefined,
    );
    expect(await screen.findByText('2 ledger mismatches')).toBeInTheDocument();
    expect(await screen.findByText('0', { selector: 'span.text-red-700' })).toBeInTheDocument();
    expect(cellsOf(screen.getByRole('cell', { name: 'P2' }))).toEqual(['P2', 'One 650 mg', '1 Tablet', '0', '1', '—', '—']);
    expect(screen.getByRole('cell', { name: 'P2' }).closest('tr')!.querySelector('.text-red-700')).toBeNull();

    await user.click(screen.getByRole('button', { name: 'Next page' }));
    await user.click(screen.getByRole('button', { name: 'Next page' }));
    await waitFor(() => expect(service.received.some((r) => r.query.page === '2')).toBe(true));
    await user.click(screen.getByLabelText('In stock only'));
    await waitFor(() => expect(service.received.some((r) => r.query.inStockOnly === 'true' && r.query.page === '0')).toBe(true));
  });

  it('releases a blocked batch without a reason and needs one to block it', async () => {
    const { user, sent } = await open('/inventory/stock', ['INVENTORY_VIEW', 'BATCH_MANAGE'], (request) => {
      const route = `${request.method} ${pathOf(request)}`;
      if (route === 'GET /inventory/stock') return { body: paged([stockRow({ available: '45', onHand: '45' })]) };
      if (route === 'GET /inventory/batches')
        return { body: [{ id: 'bt1', batchNo: 'DL1', expiryDate: '2028-01-31', mrp: '30', landedCost: '1.5', onHand: '40', status: 'BLOCKED', statusReason: 'Recall', version: 2 }] };
      if (route === 'GET /products/p1/purchase-history') return { body: [] };
      if (route === 'PATCH /inventory/batches/bt1/status') return { body: {} };
      return undefined;
    });
    await user.click(await screen.findByRole('cell', { name: 'P00001' }));
    expect(await dialog().findByText('No posted purchases.')).toBeInTheDocument();
    expect(dialog().getByText('Recall')).toBeInTheDocument();
    expect(dialog().getByText('Landed cost / Tablet')).toBeInTheDocument();
    await user.click(dialog().getByRole('button', { name: 'Release' }));
    const apply = dialog().getByRole('button', { name: 'Apply' });
    expect(apply).toBeEnabled();
    await user.selectOptions(dialog().getByLabelText('New status'), 'BLOCKED');
    expect(apply).toBeDisabled();
    await user.selectOptions(dialog().getByLabelText('New status'), 'ACTIVE');
    await user.click(apply);
    expect(await screen.findByText('Batch status updated')).toBeInTheDocument();
    expect(sent('PATCH', '/inventory/batches/bt1/status')[0]?.body).toEqual({ status: 'ACTIVE', reason: null });
  });
});

describe('the stock ledger and expiry alerts', { timeout: 20_000 }, () => {
  it('signs and colours quantities and shows a missing reference as a dash', async () => {
    const move = (id: string, quantity: string, referenceNo: string | null) => ({
      id, createdAt: '2027-01-15T10:00:00Z', movementType: 'SALES_ISSUE', referenceNo, productName: 'Dolo', batchNo: 'DL1', warehouse: 'Main store', quantity, unitCost: '1.5',
    });
    await open('/inventory/ledger', ['INVENTORY_VIEW'], (request) =>
      pathOf(request) === '/inventory/movements' ? { body: paged([move('m1', '-12', 'INV/1'), move('m2', '12', null)]) } : undefined,
    );
    const out = await screen.findByText('-12');
    expect(out).toHaveClass('text-red-700');
    expect(screen.getByText('+12')).toHaveClass('text-green-700');
    expect(cellsOf(screen.getByText('+12').closest('td')!)[2]).toBe('—');
    expect(screen.getAllByText('SALES ISSUE').length).toBeGreaterThan(0);
  });

  it('offers Acknowledge on open alerts only and refreshes on request', async () => {
    const alert = (status: string) => ({ id: 'a1', alertType: 'NEAR_EXPIRY', productName: 'Dolo', batchNo: 'DL1', warehouse: 'Main store', expiryDate: '2027-03-01', daysLeft: 45, quantity: '5', status });
    const { user, sent } = await open('/inventory/expiry', ['INVENTORY_VIEW', 'BATCH_MANAGE'], (request) => {
      if (pathOf(request) === '/inventory/expiry-alerts') return { body: [alert(request.query.status ?? 'OPEN')] };
      if (pathOf(request) === '/inventory/expiry-alerts/refresh') return { body: {} };
      return undefined;
    });
    expect(await screen.findByText('NEAR EXPIRY')).toBeInTheDocument();
    expect(screen.getByRole('button', { name: 'Acknowledge' })).toBeInTheDocument();
    await user.selectOptions(screen.getByLabelText('Alert status'), 'RESOLVED');
    await waitFor(() => expect(sent('GET', '/inventory/expiry-alerts').some((r) => r.query.status === 'RESOLVED')).toBe(true));
    await waitFor(() => expect(screen.queryByRole('button', { name: 'Acknowledge' })).not.toBeInTheDocument());
    await user.click(screen.getByRole('button', { name: 'Refresh now' }));
    expect(await screen.findByText('Expiry alerts refreshed')).toBeInTheDocument();
  });
});

describe('stock documents', { timeout: 20_000 }, () => {
  it('builds a transfer from picked batches between two different warehouses', async () => {
    const { user, sent } = await open('/inventory/transfers', ['INVENTORY_VIEW', 'STOCK_TRANSFER'], (request) => {
      const route = `${request.method} ${pathOf(request)}`;
      if (route === 'GET /stock-transfers') return { body: [] };
      if (route === 'POST /stock-transfers') return { status: 201, body: { id: 't1' } };
      return undefined;
    });
    await user.click(await screen.findByRole('button', { name: 'New transfer' }));
    const create = dialog().getByRole('button', { name: 'Create' });
    await user.selectOptions(await warehouse(/^From/), 'w1');
    await user.selectOptions(await warehouse(/^To/), 'w1');
    expect(dialog().getByText('Choose two different warehouses.')).toBeInTheDocument();

    const pickBatch = async (batchNo: string) => {
      await user.type(dialog().getByLabelText('Add batch'), 'do');
      await user.click(await dialog().findByRole('option', { name: /Dolo 650/ }));
      await user.click(await dialog().findByRole('button', { name: new RegExp(`^${batchNo} ·`) }));
    };
    await pickBatch('DL1');
    await pickBatch('DL2');
    await user.type(dialog().getByLabelText('Quantity for DL1'), '5');
    await pickBatch('DL1'); // again: to the end, blank
    expect(dialog().getAllByLabelText(/^Quantity for/).map((field) => field.getAttribute('aria-label'))).toEqual(['Quantity for DL2', 'Quantity for DL1']);
    expect(dialog().getByLabelText('Quantity for DL1')).toHaveValue('');

    await user.selectOptions(await warehouse(/^To/), 'w2');
    await user.type(dialog().getByLabelText('Quantity for DL1'), '4');
    await user.type(dialog().getByLabelText('Quantity for DL2'), '1');
    expect(create).toBeEnabled();
    await user.click(create);
    expect(await screen.findByText('Transfer created as draft')).toBeInTheDocument();
    expect(sent('POST', '/stock-transfers')[0]?.body).toEqual({
      fromWarehouseId: 'w1',
      toWarehouseId: 'w2',
      notes: null,
      items: [
        { batchId: 'bt2', baseQuantity: '1' },
        { batchId: 'bt1', baseQuantity: '4' },
      ],
    });
  });

  it('changing From empties the lines', async () => {
    const { user } = await open('/inventory/transfers', ['INVENTORY_VIEW', 'STOCK_TRANSFER'], (request) =>
      pathOf(request) === '/stock-transfers' ? { body: [] } : undefined,
    );
    await user.click(await screen.findByRole('button', { name: 'New transfer' }));
    await user.selectOptions(await warehouse(/^From/), 'w1');
    await user.type(dialog().getByLabelText('Add batch'), 'do');
    await user.click(await dialog().findByRole('option', { name: /Dolo 650/ }));
    await user.click(await dialog().findByRole('button', { name: /^DL1 ·/ }));
    expect(dialog().getByLabelText('Quantity for DL1')).toBeInTheDocument();
    await user.selectOptions(await warehouse(/^From/), 'w2');
    expect(dialog().queryByLabelText('Quantity for DL1')).not.toBeInTheDocument();
  });

  it('keeps Post count disabled while entries are unsaved and shows the differences', async () => {
    let saved: string | null = null;
    const sheet = () => ({
      id: 'c1', documentNo: 'CNT/1', countDate: '2027-01-15', warehouse: 'Main store', status: 'OPEN',
      items: [
        { batchId: 'bt1', productName: 'Dolo', batchNo: 'DL1', expiryDate: '2028-01-31', systemQuantity: '10.000', countedQuantity: saved },
        { batchId: 'bt2', productName: 'Dolo', batchNo: 'DL2', expiryDate: '2028-06-30', systemQuantity: '10.000', countedQuantity: null },
      ],
    });
    const { user, sent } = await open('/inventory/counts', ['INVENTORY_VIEW', 'STOCK_COUNT'], (request) => {
      const route = `${request.method} ${pathOf(request)}`;
      if (route === 'GET /stock-counts') return { body: [{ ...sheet(), lineCount: 2 }] };
      if (route === 'GET /stock-counts/c1') return { body: sheet() };
      if (route === 'PUT /stock-counts/c1/entries') {
        saved = '8.000';
        return { body: sheet() };
      }
      return undefined;
    });
    await user.click(await screen.findByRole('cell', { name: 'CNT/1' }));
    const post = await dialog().findByRole('button', { name: 'Post count' });
    expect(dialog().getByRole('button', { name: 'Save counts' })).toBeDisabled();
    await user.type(dialog().getByLabelText('Counted quantity for DL1'), '8');
    await user.type(dialog().getByLabelText('Counted quantity for DL2'), '10');
    expect(post).toBeDisabled();
    expect(post.parentElement).toHaveAttribute('title', 'Save counts first');
    const difference = (batch: string) => cellsOf(dialog().getByLabelText(`Counted quantity for ${batch}`).closest('td')!)[5];
    expect(difference('DL1')).toBe('-2');
    expect(dialog().getByText('-2')).toHaveClass('text-red-700');
    expect(difference('DL2')).toBe('0');
    expect(dialog().getByText('0', { selector: 'td > span' })).not.toHaveClass('text-green-700');

    await user.click(dialog().getByRole('button', { name: 'Save counts' }));
    expect(await screen.findByText('Counts saved')).toBeInTheDocument();
    expect(sent('PUT', '/stock-counts/c1/entries')[0]?.body).toEqual([
      { batchId: 'bt1', countedQuantity: '8' },
      { batchId: 'bt2', countedQuantity: '10' },
    ]);
    await waitFor(() => expect(post).toBeEnabled());
  });
});
