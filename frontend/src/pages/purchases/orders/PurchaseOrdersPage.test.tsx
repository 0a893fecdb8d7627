import { configure, screen, waitFor, within } from '@testing-library/react';
import { afterEach, describe, expect, it } from 'vitest';
import { stopApp } from '../../../test/startApp';
import { pathOf } from '../../../test/loopbackService';
import { labelled, openPurchases, paged, type Override } from '../testFixtures';
import type { PurchaseOrder, PurchaseOrderRow } from '../types';

afterEach(stopApp);
configure({ asyncUtilTimeout: 3_000 });

const ALL = ['PURCHASE_VIEW', 'PURCHASE_CREATE', 'PURCHASE_POST'];

const row = (id: string, status: PurchaseOrderRow['status'], orderNo = `PO-${id}`): PurchaseOrderRow => ({
  id,
  orderNo,
  orderDate: '2026-02-01',
  supplierName: 'Karnataka Pharma',
  warehouseCode: 'MAIN',
  estimatedTotal: '12500.00',
  status,
});

const ROWS = [row('o1', 'DRAFT'), row('o2', 'PARTIALLY_RECEIVED'), row('o3', 'APPROVED')];

const order = (base: PurchaseOrderRow, extra: Partial<PurchaseOrder> = {}): PurchaseOrder => ({
  ...base,
  supplierId: 's1',
  warehouseId: 'w1',
  expectedDate: null,
  notes: 'Call before delivery',
  version: 2,
  items: [
    { id: 'ol1', productId: 'p1', productName: 'Dolo 650', packingId: 'k-box', quantity: '10', freeQuantity: null, rate: '95.00', receivedQuantity: '4' },
  ],
  ...extra,
});

async function openOrders(override?: Override, permissions = ALL) {
  const opened = await openPurchases('/purchases/orders', permissions, (request) => {
    const overridden = override?.(request);
    if (overridden) return overridden;
    const route = `${request.method} ${pathOf(request)}`;
    if (route === 'GET /purchase-orders') return { status: 200, body: paged(ROWS, Number.parseInt(request.query.page ?? '0', 10), 3, 120) };
    const id = /^GET \/purchase-orders\/(\w+)$/.exec(route)?.[1];
    const found = ROWS.find((candidate) => candidate.id === id);
    if (found) return { status: 200, body: order(found) };
    return undefined;
  });
  await screen.findByRole('cell', { name: 'PO-o1' }, { timeout: 5_000 });
  return opened;
}

const dialog = () => within(screen.getByRole('dialog'));
const footerButtons = () =>
  dialog()
    .getAllByRole('button')
    .map((button) => button.textContent)
    .filter((text) => ['Approve', 'Cancel order', 'Close (short-received)', 'Close', 'Save'].includes(text ?? ''));

describe('the purchase order register', { timeout: 20_000 }, () => {
  it('lists orders, sorts by number and date, and filters by status from the first page', async () => {
    const { user, sent } = await openOrders();
    expect(screen.getByText("Orders placed with suppliers. Receive them by entering the supplier's invoice against the order.")).toBeInTheDocument();
    const cells = within(screen.getByRole('cell', { name: 'PO-o2' }).closest('tr')!).getAllByRole('cell').map((cell) => cell.textContent);
    expect(cells).toEqual(['PO-o2', '01/02/2026', 'Karnataka Pharma', 'MAIN', '₹12,500.00', 'PARTIALLY RECEIVED']);
    expect(sent('GET', '/purchase-orders')[0]?.query).toEqual({ sort: 'orderDate,desc', page: '0', size: '50' });
    await user.click(screen.getByRole('button', { name: 'Order no.' }));
    await waitFor(() => expect(sent('GET', '/purchase-orders').at(-1)?.query.sort).toBe('orderNo,asc'));

    const status = screen.getByLabelText('Status');
    expect(within(status).getAllByRole('option').map((option) => option.textContent)).toEqual([
      'All statuses', 'DRAFT', 'APPROVED', 'PARTIALLY RECEIVED', 'RECEIVED', 'CLOSED', 'CANCELLED',
    ]);
    await user.click(screen.getByRole('button', { name: 'Next page' }));
    expect(await screen.findByText('Page 2 of 3 · 120 records')).toBeInTheDocument();
    await user.selectOptions(status, 'CLOSED');
    await waitFor(() => expect(sent('GET', '/purchase-orders').at(-1)?.query).toMatchObject({ status: 'CLOSED', page: '0' }));
  });

  it('creates an order once a supplier, a warehouse and lines above zero are given', async () => {
    const { user, sent } = await openOrders((request) =>
      request.method === 'POST' && pathOf(request) === '/purchase-orders' ? { status: 201, body: { id: 'o9' } } : undefined,
    );
    await user.click(screen.getByRole('button', { name: 'New order' }));
    expect(await dialog().findByRole('heading', { name: 'New purchase order' })).toBeInTheDocument();
    const supplier = await dialog().findByLabelText(labelled('Supplier'));
    await waitFor(() => expect(within(supplier).getByRole('option', { name: 'Karnataka Pharma' })).toBeInTheDocument());
    expect(footerButtons()).toEqual(['Close', 'Save']);
    const save = dialog().getByRole('button', { name: 'Save' });
    expect(save).toBeDisabled();

    await user.selectOptions(supplier, 's1');
    await user.selectOptions(dialog().getByLabelText(labelled('Deliver to')), 'w2');
    await user.type(dialog().getByLabelText('Add product'), 'dolo');
    await user.click(await dialog().findByRole('option', { name: /Dolo 650/ }));
    expect(dialog().getByLabelText('Qty, row 1')).toHaveValue('1');
    expect(dialog().getByLabelText('Free, row 1')).toHaveValue('');
    expect(dialog().queryByRole('columnheader', { name: 'Received' })).not.toBeInTheDocument();
    expect(save).toBeEnabled();
    await user.clear(dialog().getByLabelText('Qty, row 1'));
    expect(save).toBeDisabled();
    await user.type(dialog().getByLabelText('Qty, row 1'), '0');
    expect(save).toBeDisabled();
    await user.clear(dialog().getByLabelText('Qty, row 1'));
    await user.type(dialog().getByLabelText('Qty, row 1'), '20');
    await user.type(dialog().getByLabelText('Rate, row 1'), '94');
    const reads = sent('GET', '/purchase-orders').length;
    await user.click(save);
    expect(await screen.findByText('Purchase order saved')).toBeInTheDocument();
    await waitFor(() => expect(screen.queryByRole('dialog')).not.toBeInTheDocument());
    const [created] = sent('POST', '/purchase-orders');
    expect(created?.body).toEqual({
      warehouseId: 'w2',
      supplierId: 's1',
      expectedDate: null,
      notes: null,
      items: [{ productId: 'p1', quantity: '20', freeQuantity: null, rate: '94' }],
    });
    expect(created?.headers['idempotency-key']).toMatch(/^[0-9a-f-]{36}$/);
    await waitFor(() => expect(sent('GET', '/purchase-orders').length).toBeGreaterThan(reads));
  });

  it('saves a draft with its version and approves it at once', async () => {
    const { user, sent } = await openOrders((request) => {
      const route = `${request.method} ${pathOf(request)}`;
      if (route === 'PUT /purchase-orders/o1' || route === 'POST /purchase-orders/o1/approve') return { status: 200, body: {} };
      return undefined;
    });
    await user.click(screen.getByRole('cell', { name: 'PO-o1' }));
    expect(await dialog().findByRole('heading', { name: 'PO-o1' })).toBeInTheDocument();
    expect(footerButtons()).toEqual(['Approve', 'Cancel order', 'Close', 'Save']);
    expect(dialog().getByLabelText('Notes')).toHaveValue('Call before delivery');
    expect(dialog().getByRole('columnheader', { name: 'Received' })).toBeInTheDocument();
    await user.clear(dialog().getByLabelText('Qty, row 1'));
    await user.type(dialog().getByLabelText('Qty, row 1'), '12');
    await user.click(dialog().getByRole('button', { name: 'Save' }));
    expect(await screen.findByText('Purchase order saved')).toBeInTheDocument();
    expect(sent('PUT', '/purchase-orders/o1')[0]?.body).toMatchObject({ version: 2, notes: 'Call before delivery', items: [{ quantity: '12', rate: '95.00' }] });

    await waitFor(() => expect(screen.queryByRole('dialog')).not.toBeInTheDocument());
    await user.click(screen.getByRole('cell', { name: 'PO-o1' }));
    await user.click(await dialog().findByRole('button', { name: 'Approve' }));
    expect(await screen.findByText('Purchase order approved')).toBeInTheDocument();
    await waitFor(() => expect(screen.queryByRole('dialog')).not.toBeInTheDocument());
    expect(sent('POST', '/purchase-orders/o1/approve')[0]?.body).toBeUndefined();
  });

  it('offers a part-received order only its short close, read-only, and keeps the dialog open on a refusal', async () => {
    const { user, sent } = await openOrders((request) =>
      request.method === 'POST' && pathOf(request) === '/purchase-orders/o2/close'
        ? { status: 409, body: { detail: 'A draft invoice is still entered against this order' } }
        : undefined,
    );
    await user.click(screen.getByRole('cell', { name: 'PO-o2' }));
    expect(await dialog().findByRole('heading', { name: 'PO-o2' })).toBeInTheDocument();
    expect(footerButtons()).toEqual(['Close (short-received)', 'Close']);
    expect(dialog().getByLabelText(labelled('Supplier'))).toBeDisabled();
    expect(dialog().getByLabelText('Qty, row 1')).toBeDisabled();
    expect(dialog().queryByLabelText('Add product')).not.toBeInTheDocument();
    expect(dialog().queryByRole('button', { name: 'Remove line' })).not.toBeInTheDocument();
    const received = within(dialog().getByRole('columnheader', { name: 'Received' }).closest('table')!).getAllByRole('cell').at(-1);
    expect(received).toHaveTextContent('4');

    await user.click(dialog().getByRole('button', { name: 'Close (short-received)' }));
    expect(await screen.findByText('A draft invoice is still entered against this order')).toBeInTheDocument();
    expect(screen.getByRole('dialog')).toBeInTheDocument();
    expect(sent('POST', '/purchase-orders/o2/close')).toHaveLength(1);

    await user.click(dialog().getAllByRole('button', { name: 'Close' }).at(-1)!);
    await waitFor(() => expect(screen.queryByRole('dialog')).not.toBeInTheDocument());
    await user.click(screen.getByRole('cell', { name: 'PO-o3' }));
    expect(await dialog().findByRole('heading', { name: 'PO-o3' })).toBeInTheDocument();
    expect(footerButtons()).toEqual(['Cancel order', 'Close']);
  });

  it('offers no order actions to a viewer', async () => {
    const { user } = await openOrders(undefined, ['PURCHASE_VIEW']);
    expect(screen.queryByRole('button', { name: 'New order' })).not.toBeInTheDocument();
    await user.click(screen.getByRole('cell', { name: 'PO-o1' }));
    expect(await dialog().findByRole('heading', { name: 'PO-o1' })).toBeInTheDocument();
    expect(footerButtons()).toEqual(['Close']);
  });
});
