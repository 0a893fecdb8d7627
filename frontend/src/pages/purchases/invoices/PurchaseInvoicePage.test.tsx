import { configure, fireEvent, screen, waitFor, within } from '@testing-library/react';
import type { UserEvent } from '@testing-library/user-event';
import { afterEach, describe, expect, it } from 'vitest';
import { today } from '../../../core/format';
import { stopApp } from '../../../test/startApp';
import { pathOf } from '../../../test/loopbackService';
import { detailOf, labelled, openPurchases, paged, purchaseInvoice, purchaseLine } from '../testFixtures';
import type { PurchaseInvoiceDetail } from '../types';

afterEach(stopApp);
configure({ asyncUtilTimeout: 3_000 });

const ALL = ['PURCHASE_VIEW', 'PURCHASE_CREATE', 'PURCHASE_POST', 'PURCHASE_RETURN'];
const button = (name: string) => screen.getByRole('button', { name });
const field = (label: string) => screen.getByLabelText(labelled(label));

async function editorShown() {
  const supplier = await screen.findByLabelText(labelled('Supplier'), undefined, { timeout: 5_000 });
  await waitFor(() => expect(within(supplier).getByRole('option', { name: 'Karnataka Pharma (S00001)' })).toBeInTheDocument());
  await waitFor(() => expect(within(field('Receive into warehouse')).getAllByRole('option')).toHaveLength(3));
}

async function addProduct(user: UserEvent, text: string, name: RegExp) {
  const rows = screen.queryAllByLabelText(/^Qty, row/).length;
  await user.type(screen.getByLabelText('Add product'), text);
  await user.click(await screen.findByRole('option', { name }));
  return screen.findByLabelText(`Qty, row ${rows + 1}`);
}

/** Types what "Save draft" needs on one editor line. */
async function completeLine(user: UserEvent, row: number, { batch = 'DL1', mrp = '30', rate = '100' } = {}) {
  await user.type(screen.getByLabelText(`Batch, row ${row}`), batch);
  fireEvent.change(screen.getByLabelText(`Expiry, row ${row}`), { target: { value: '2028-01-31' } });
  if (mrp !== '') await user.type(screen.getByLabelText(`MRP, row ${row}`), mrp);
  if (rate !== '') await user.type(screen.getByLabelText(`Rate, row ${row}`), rate);
}

const ORDERS = [
  { id: 'po1', orderNo: 'PO-1', orderDate: '2026-02-01', status: 'APPROVED', supplierName: 'Karnataka Pharma', warehouseCode: 'COLD', estimatedTotal: '500.00' },
  { id: 'po2', orderNo: 'PO-2', orderDate: '2026-02-02', status: 'DRAFT', supplierName: 'Karnataka Pharma', warehouseCode: 'COLD', estimatedTotal: '1.00' },
  { id: 'po3', orderNo: 'PO-3', orderDate: '2026-02-03', status: 'PARTIALLY_RECEIVED', supplierName: 'Karnataka Pharma', warehouseCode: 'COLD', estimatedTotal: '900.00' },
  { id: 'po4', orderNo: 'PO-4', orderDate: '2026-02-04', status: 'RECEIVED', supplierName: 'Karnataka Pharma', warehouseCode: 'COLD', estimatedTotal: '9.00' },
];

const orderLine = (id: string, productId: string, quantity: string, receivedQuantity: string, rate: string | null) => ({
  id,
  productId,
  productName: productId === 'p1' ? 'Dolo 650' : 'Crocin',
  packingId: productId === 'p1' ? 'k-strip' : 'k2-strip',
  quantity,
  freeQuantity: null,
  rate,
  receivedQuantity,
});

const ORDER_DETAILS: Record<string, unknown> = {
  po1: { ...ORDERS[0], supplierId: 's1', warehouseId: 'w2', version: 1, items: [orderLine('pol-9', 'p1', '5', '5', '90.00')] },
  po3: {
    ...ORDERS[2],
    supplierId: 's1',
    warehouseId: 'w2',
    version: 2,
    items: [orderLine('pol-a', 'p1', '10', '4', '95.50'), orderLine('pol-b', 'p2', '5', '5', '18.00'), orderLine('pol-c', 'p2', '2.5', '0', null)],
  },
};

describe('a new purchase invoice', { timeout: 30_000 }, () => {
  it('enables "Save draft" once the bill is complete, and saves a draft in place of the new address', async () => {
    const created = detailOf(purchaseInvoice({ id: 'pi1', supplierInvoiceNo: 'KP/991', version: 1 }), [purchaseLine({ batchNo: 'dl2603' })]);
    const { user, sent } = await openPurchases('/purchases/invoices/new', ALL, (request) => {
      const route = `${request.method} ${pathOf(request)}`;
      if (route === 'GET /purchase-orders') return { status: 200, body: paged([]) };
      if (route === 'POST /purchase-invoices') return { status: 201, body: created };
      if (route === 'GET /purchase-invoices/pi1') return { status: 200, body: created };
      return undefined;
    });
    await editorShown();
    expect(screen.getByRole('heading', { level: 1, name: 'New purchase invoice' })).toBeInTheDocument();
    expect(screen.getByText('Record the supplier bill; posting receives the goods into stock (GRN).')).toBeInTheDocument();
    expect(screen.getByText('Add the products on the supplier bill.')).toBeInTheDocument();
    expect(screen.getByText('Choosing an order fills in its pending lines')).toBeInTheDocument();
    expect(field('Supplier invoice date')).toHaveValue(today());
    expect(field('Received on')).toHaveValue(today());
    expect(screen.queryByRole('button', { name: 'Post & receive stock' })).not.toBeInTheDocument();
    expect(button('Save draft')).toBeDisabled();

    await user.selectOptions(field('Supplier'), 's1');
    await user.selectOptions(field('Receive into warehouse'), 'w1');
    await user.type(field('Supplier invoice no.'), ' KP/991 ');
    await addProduct(user, 'dolo', /Dolo 650/);
    expect(screen.getByLabelText('Pack, row 1')).toHaveDisplayValue('Box');
    expect(screen.getByLabelText('Qty, row 1')).toHaveValue('1');
    expect(screen.getByLabelText('MRP, row 1')).toHaveValue('30.00');
    expect(button('Save draft')).toBeDisabled();

    await user.type(screen.getByLabelText('Batch, row 1'), 'dl2603');
    expect(screen.getByLabelText('Batch, row 1')).toHaveClass('uppercase');
    fireEvent.change(screen.getByLabelText('Mfg, row 1'), { target: { value: '2026-03' } });
    fireEvent.change(screen.getByLabelText('Expiry, row 1'), { target: { value: '2028-02-29' } });
    expect(button('Save draft')).toBeDisabled();
    await user.type(screen.getByLabelText('Rate, row 1'), '88.5');
    expect(button('Save draft')).toBeEnabled();
    await user.clear(screen.getByLabelText('Qty, row 1'));
    await user.type(screen.getByLabelText('Qty, row 1'), '0');
    expect(button('Save draft')).toBeEnabled();
    await user.clear(screen.getByLabelText('Qty, row 1'));
    expect(button('Save draft')).toBeDisabled();
    await user.type(screen.getByLabelText('Qty, row 1'), '12');
    await user.clear(field('Received on'));

    const entries = window.history.length;
    await user.click(button('Save draft'));
    expect(await screen.findByText('Draft saved')).toBeInTheDocument();
    expect(await screen.findByRole('heading', { level: 1, name: 'Draft · KP/991' })).toBeInTheDocument();
    expect(window.location.pathname).toBe('/purchases/invoices/pi1');
    expect(window.history.length).toBe(entries);

    const [create] = sent('POST', '/purchase-invoices');
    expect(create?.headers['idempotency-key']).toMatch(/^[0-9a-f-]{36}$/);
    expect(create?.body).toEqual({
      warehouseId: 'w1',
      supplierId: 's1',
      purchaseOrderId: null,
      supplierInvoiceNo: 'KP/991',
      supplierInvoiceDate: today(),
      receivedDate: null,
      supplierInvoiceTotal: null,
      notes: null,
      items: [
        {
          productId: 'p1',
          packingId: 'k-box',
          purchaseOrderItemId: null,
          batchNo: 'dl2603',
          mfgDate: '2026-03-01',
          expiryDate: '2028-02-29',
          mrp: '30.00',
          quantity: '12',
          freeQuantity: null,
          rate: '88.5',
          discountPct: null,
        },
      ],
    });
  });

  it('fills its lines from the pending lines of a chosen order, and keeps them when the order is dropped', async () => {
    const { user, sent } = await openPurchases('/purchases/invoices/new', ALL, (request) => {
      const route = `${request.method} ${pathOf(request)}`;
      if (route === 'GET /purchase-orders') return { status: 200, body: paged(request.query.supplierId === 's1' ? ORDERS : []) };
      const order = /^GET \/purchase-orders\/(\w+)$/.exec(route)?.[1];
      if (order !== undefined) return { status: 200, body: ORDER_DETAILS[order] };
      if (route === 'POST /purchase-invoices') return { status: 201, body: detailOf(purchaseInvoice({ id: 'pi2' })) };
      return undefined;
    });
    await editorShown();
    const order = field('Against purchase order');
    expect(within(order).getAllByRole('option').map((option) => option.textContent)).toEqual(['None']);
    expect(sent('GET', '/purchase-orders')).toHaveLength(0);

    await user.selectOptions(field('Supplier'), 's1');
    await waitFor(() =>
      expect(within(order).getAllByRole('option').map((option) => option.textContent)).toEqual(['None', 'PO-1 · 01/02/2026', 'PO-3 · 03/02/2026']),
    );
    expect(sent('GET', '/purchase-orders')[0]?.query).toEqual({ supplierId: 's1', size: '100' });

    // An order received in full leaves nothing to enter.
    await addProduct(user, 'crocin', /Crocin/);
    await user.selectOptions(order, 'po1');
    await waitFor(() => expect(screen.queryByLabelText('Qty, row 1')).not.toBeInTheDocument());
    expect(field('Receive into warehouse')).toHaveValue('w2');

    await user.selectOptions(field('Receive into warehouse'), 'w1');
    await user.selectOptions(order, 'po3');
    expect(await screen.findByLabelText('Qty, row 2')).toHaveValue('2.5');
    expect(screen.queryByLabelText('Qty, row 3')).not.toBeInTheDocument();
    expect(screen.getByLabelText('Qty, row 1')).toHaveValue('6');
    expect(screen.getByLabelText('Rate, row 1')).toHaveValue('95.50');
    expect(screen.getByLabelText('Rate, row 2')).toHaveValue('');
    expect(screen.getByLabelText('Pack, row 1')).toHaveDisplayValue('Strip');
    expect(screen.getByLabelText('MRP, row 1')).toHaveValue('');
    // A warehouse already chosen stays.
    expect(field('Receive into warehouse')).toHaveValue('w1');

    await user.selectOptions(order, '');
    expect(screen.getByLabelText('Qty, row 1')).toHaveValue('6');
    await user.type(field('Supplier invoice no.'), 'KP/7');
    await completeLine(user, 1, { rate: '' });
    await completeLine(user, 2, { rate: '19' });
    await user.click(button('Save draft'));
    await waitFor(() => expect(sent('POST', '/purchase-invoices')).toHaveLength(1));
    const body = sent('POST', '/purchase-invoices')[0]?.body as { purchaseOrderId: unknown; items: unknown[] };
    expect(body.purchaseOrderId).toBeNull();
    expect(body.items).toEqual([
      expect.objectContaining({ productId: 'p1', packingId: 'k-strip', purchaseOrderItemId: 'pol-a', quantity: '6', rate: '95.50' }),
      expect.objectContaining({ productId: 'p2', packingId: 'k2-strip', purchaseOrderItemId: 'pol-c', quantity: '2.5', rate: '19' }),
    ]);
  });

  it('drops the chosen order, not the lines, when the supplier changes', async () => {
    const { user } = await openPurchases('/purchases/invoices/new', ALL, (request) => {
      const route = `${request.method} ${pathOf(request)}`;
      if (route === 'GET /purchase-orders') return { status: 200, body: paged(request.query.supplierId === 's1' ? ORDERS : []) };
      if (route === 'GET /purchase-orders/po3') return { status: 200, body: ORDER_DETAILS.po3 };
      return undefined;
    });
    await editorShown();
    await user.selectOptions(field('Supplier'), 's1');
    const order = field('Against purchase order');
    await waitFor(() => expect(within(order).getAllByRole('option')).toHaveLength(3));
    await user.selectOptions(order, 'po3');
    await screen.findByLabelText('Qty, row 2');
    await user.selectOptions(field('Supplier'), 's2');
    expect(order).toHaveValue('');
    expect(screen.getByLabelText('Qty, row 2')).toHaveValue('2.5');
  });

  it('is closed to users who cannot create purchases', async () => {
    await openPurchases('/purchases/invoices/new', ['PURCHASE_VIEW']);
    expect(await screen.findByText('You do not have access to this page.', undefined, { timeout: 5_000 })).toBeInTheDocument();
  });
});

describe('a stored purchase invoice', { timeout: 30_000 }, () => {
  const draftLine = purchaseLine({
    freeQuantity: '2',
    discountPct: '5',
    cgstAmount: '23.75',
    sgstAmount: '23.75',
    cessAmount: '0.01',
    taxableAmount: '950.00',
    lineTotal: '997.51',
    purchaseOrderItemId: 'pol-a',
  });
  const blockedDraft = purchaseInvoice({ supplierId: 's9', supplierName: 'Blocked Traders', purchaseOrderId: 'po-old', supplierInvoiceTotal: '997.51', cessAmount: '0.01' });

  it('opens a draft with its supplier and figures, saves it with its version, and posts it after confirmation', async () => {
    let stored: PurchaseInvoiceDetail = detailOf(blockedDraft, [draftLine]);
    const { user, sent } = await openPurchases('/purchases/invoices/d1', ALL, (request) => {
      const route = `${request.method} ${pathOf(request)}`;
      if (route === 'GET /purchase-invoices/d1') return { status: 200, body: stored };
      if (route === 'GET /purchase-orders') return { status: 200, body: paged([]) };
      if (route === 'PUT /purchase-invoices/d1') {
        stored = detailOf({ ...stored.invoice, version: 4 }, stored.items);
        return { status: 200, body: {} };
      }
      if (route === 'POST /purchase-invoices/d1/post') {
        stored = detailOf({ ...stored.invoice, status: 'POSTED', documentNo: 'PUR/HQ/25-26/000001', grnNo: 'GRN/HQ/25-26/000001', version: 5 }, stored.items);
        return { status: 200, body: {} };
      }
      return undefined;
    });
    expect(await screen.findByRole('heading', { level: 1, name: 'Draft · KP/100' }, { timeout: 5_000 })).toBeInTheDocument();
    await screen.findByLabelText(labelled('Supplier'));
    expect(screen.getByText('Blocked Traders · supplier invoice KP/100 · 05/03/2026')).toBeInTheDocument();
    expect(screen.getByText('DRAFT')).toBeInTheDocument();
    expect(field('Supplier')).toHaveDisplayValue('Blocked Traders');
    expect(field('Against purchase order')).toHaveDisplayValue('Linked order');
    expect(field('Supplier bill total (₹)')).toHaveValue('997.51');
    expect(screen.queryByText('Choosing an order fills in its pending lines')).not.toBeInTheDocument();

    const figures = screen.getByRole('columnheader', { name: 'Qty + free' }).closest('table')!;
    const cells = within(within(figures).getAllByRole('row')[1]!).getAllByRole('cell').map((cell) => cell.textContent);
    expect(cells).toEqual(['Dolo 650Box', 'DL2603', '31/01/2028', '10 + 2', '₹100.00 −5%', '₹950.00', '₹47.51', '₹997.51', '0 / 1,500']);
    const totals = within(screen.getByLabelText('Invoice totals'));
    expect(totals.getByText('Cess')).toBeInTheDocument();
    expect(totals.queryByText('IGST')).not.toBeInTheDocument();
    expect(totals.queryByText('GRN')).not.toBeInTheDocument();

    // The editor's lines arrive with the products' packs.
    expect(await screen.findByLabelText('Batch, row 1')).toHaveValue('DL2603');
    expect(screen.getByLabelText('Free, row 1')).toHaveValue('2');
    expect(screen.getByLabelText('Mfg, row 1')).toHaveValue('2026-01');
    await waitFor(() => expect(button('Save draft')).toBeEnabled());
    await user.click(button('Save draft'));
    expect(await screen.findByText('Draft saved')).toBeInTheDocument();
    await waitFor(() => expect(sent('GET', '/purchase-invoices/d1').length).toBeGreaterThan(1));
    expect(sent('PUT', '/purchase-invoices/d1')[0]?.body).toMatchObject({
      version: 3,
      supplierId: 's9',
      purchaseOrderId: 'po-old',
      supplierInvoiceTotal: '997.51',
      items: [{ purchaseOrderItemId: 'pol-a', freeQuantity: '2', discountPct: '5', mfgDate: '2026-01-01' }],
    });

    await user.click(button('Post & receive stock'));
    const confirm = within(screen.getByRole('dialog'));
    expect(confirm.getByRole('heading', { name: 'Post purchase invoice?' })).toBeInTheDocument();
    expect(
      confirm.getByText(
        'Posting assigns the purchase and GRN numbers and adds the stock. A posted invoice cannot be edited; corrections are made with a purchase return.',
      ),
    ).toBeInTheDocument();
    await user.click(confirm.getByRole('button', { name: 'Post' }));
    expect(await screen.findByRole('heading', { level: 1, name: 'PUR/HQ/25-26/000001' })).toBeInTheDocument();
    expect(screen.queryByRole('dialog')).not.toBeInTheDocument();
    expect(sent('POST', '/purchase-invoices/d1/post')[0]?.body).toBeUndefined();
    expect(within(screen.getByLabelText('Invoice totals')).getByText('GRN/HQ/25-26/000001')).toBeInTheDocument();
    expect(screen.queryByRole('button', { name: 'Save draft' })).not.toBeInTheDocument();
    expect(screen.queryByLabelText('Batch, row 1')).not.toBeInTheDocument();
    expect(field('Supplier')).toBeDisabled();
    expect(button('Purchase return')).toBeInTheDocument();
  });

  it('closes the confirmation on a refused post, and cancels a draft back to the register', async () => {
    const { user, sent } = await openPurchases('/purchases/invoices/d1', ALL, (request) => {
      const route = `${request.method} ${pathOf(request)}`;
      if (route === 'GET /purchase-invoices/d1') return { status: 200, body: detailOf(purchaseInvoice({ supplierInvoiceTotal: '2000' })) };
      if (route === 'POST /purchase-invoices/d1/post')
        return { status: 422, body: { detail: 'Supplier bill total differs from the computed total by ₹950.00' } };
      if (route === 'POST /purchase-invoices/d1/cancel') return { status: 204 };
      if (route === 'GET /purchase-invoices') return { status: 200, body: paged([]) };
      return undefined;
    });
    await screen.findByRole('heading', { level: 1, name: 'Draft · KP/100' }, { timeout: 5_000 });
    await user.click(button('Post & receive stock'));
    await user.click(within(screen.getByRole('dialog')).getByRole('button', { name: 'Post' }));
    expect(await screen.findByText('Supplier bill total differs from the computed total by ₹950.00')).toBeInTheDocument();
    await waitFor(() => expect(screen.queryByRole('dialog')).not.toBeInTheDocument());
    expect(field('Supplier bill total (₹)')).toHaveValue('2000');

    await user.click(button('Cancel draft'));
    await waitFor(() => expect(window.location.pathname).toBe('/purchases/invoices'));
    expect(sent('POST', '/purchase-invoices/d1/cancel')).toHaveLength(1);
  });

  it('keeps the lines out of the editor when a product cannot be read', async () => {
    const { sent } = await openPurchases('/purchases/invoices/d1', ALL, (request) => {
      const route = `${request.method} ${pathOf(request)}`;
      if (route === 'GET /purchase-invoices/d1')
        return { status: 200, body: detailOf(purchaseInvoice(), [purchaseLine(), purchaseLine({ id: 'l2', productId: 'p7', productName: 'Gone' })]) };
      if (route === 'GET /products/p7') return { status: 404, body: { detail: 'No such product' } };
      if (route === 'GET /purchase-orders') return { status: 200, body: paged([]) };
      return undefined;
    });
    await screen.findByRole('heading', { level: 1, name: 'Draft · KP/100' }, { timeout: 5_000 });
    await waitFor(() => expect(sent('GET', '/products/p7')).toHaveLength(1));
    await new Promise((resolve) => setTimeout(resolve, 200));
    expect(screen.queryByLabelText('Batch, row 1')).not.toBeInTheDocument();
    expect(screen.getByText('Gone')).toBeInTheDocument();
    expect(button('Save draft')).toBeDisabled();
  });

  it('shows a failed read with "Try again"', async () => {
    let reads = 0;
    await openPurchases('/purchases/invoices/x1', ['PURCHASE_VIEW'], (request) => {
      if (request.method !== 'GET' || pathOf(request) !== '/purchase-invoices/x1') return undefined;
      reads += 1;
      return reads === 1 ? { status: 404, body: { detail: 'No such purchase invoice' } } : { status: 200, body: detailOf(purchaseInvoice({ id: 'x1', status: 'CANCELLED' })) };
    });
    expect(await screen.findByText('No such purchase invoice', undefined, { timeout: 5_000 })).toBeInTheDocument();
    await screen.findByRole('button', { name: 'Try again' }).then((retry) => retry.click());
    expect(await screen.findByRole('heading', { level: 1, name: 'Draft · KP/100' })).toBeInTheDocument();
    expect(screen.getByText('CANCELLED')).toBeInTheDocument();
    for (const name of ['Save draft', 'Post & receive stock', 'Cancel draft', 'Purchase return'])
      expect(screen.queryByRole('button', { name })).not.toBeInTheDocument();
  });
});

describe('a purchase return', { timeout: 30_000 }, () => {
  const posted = detailOf(purchaseInvoice({ id: 'x1', status: 'POSTED', documentNo: 'PUR-1', grnNo: 'GRN-1' }), [
    purchaseLine({ baseQuantity: '150', returnedBaseQuantity: '20.5' }),
    purchaseLine({ id: 'l2', productId: 'p2', productName: 'Crocin', batchNo: 'CR1', baseQuantity: '30', returnedBaseQuantity: '30' }),
    purchaseLine({ id: 'l3', productId: 'p2', productName: 'Saridon', batchNo: 'SA1', baseQuantity: '10', returnedBaseQuantity: null }),
  ]);

  it('is recorded for the lines with a quantity above zero once a reason is given', async () => {
    const { user, sent } = await openPurchases('/purchases/invoices/x1', ALL, (request) => {
      const route = `${request.method} ${pathOf(request)}`;
      if (route === 'GET /purchase-invoices/x1') return { status: 200, body: posted };
      if (route === 'POST /purchase-returns') return { status: 201, body: { id: 'r1', documentNo: 'PRN-1' } };
      return undefined;
    });
    await screen.findByRole('heading', { level: 1, name: 'PUR-1' }, { timeout: 5_000 });
    // A posted invoice is not edited, so its products' packs are never asked for.
    expect(sent('GET', '/products/p1')).toHaveLength(0);
    await user.click(button('Purchase return'));
    const dialog = within(screen.getByRole('dialog'));
    expect(dialog.getByRole('heading', { name: 'Return goods from PUR-1' })).toBeInTheDocument();
    expect(dialog.getByText('Quantities are in base units (e.g. tablets). Stock is reduced from the batch received on this invoice.')).toBeInTheDocument();
    const rows = dialog.getAllByRole('row').slice(1).map((row) => within(row).getAllByRole('cell').slice(0, 3).map((cell) => cell.textContent));
    expect(rows).toEqual([
      ['Dolo 650', 'DL2603', '129.5'],
      ['Crocin', 'CR1', '0'],
      ['Saridon', 'SA1', '10'],
    ]);
    expect(dialog.getByLabelText('Return quantity for Crocin')).toBeDisabled();
    const record = dialog.getByRole('button', { name: 'Record return' });
    expect(record).toBeDisabled();

    await user.type(dialog.getByLabelText('Return quantity for Dolo 650'), '12');
    expect(record).toBeDisabled();
    await user.type(dialog.getByLabelText(labelled('Reason')), '   ');
    expect(record).toBeDisabled();
    await user.type(dialog.getByLabelText(labelled('Reason')), 'Damaged in transit ');
    await user.type(dialog.getByLabelText('Return quantity for Saridon'), '0');
    expect(record).toBeEnabled();
    const reads = sent('GET', '/purchase-invoices/x1').length;
    await user.click(record);
    expect(await screen.findByText('Purchase return recorded')).toBeInTheDocument();
    await waitFor(() => expect(screen.queryByRole('dialog')).not.toBeInTheDocument());
    const [created] = sent('POST', '/purchase-returns');
    expect(created?.body).toEqual({
      purchaseInvoiceId: 'x1',
      reason: 'Damaged in transit',
      items: [{ purchaseInvoiceItemId: 'l1', baseQuantity: '12' }],
    });
    expect(created?.headers['idempotency-key']).toMatch(/^[0-9a-f-]{36}$/);
    await waitFor(() => expect(sent('GET', '/purchase-invoices/x1').length).toBeGreaterThan(reads));
  });

  it('is not offered without PURCHASE_RETURN', async () => {
    await openPurchases('/purchases/invoices/x1', ['PURCHASE_VIEW', 'PURCHASE_CREATE'], (request) =>
      request.method === 'GET' && pathOf(request) === '/purchase-invoices/x1' ? { status: 200, body: posted } : undefined,
    );
    await screen.findByRole('heading', { level: 1, name: 'PUR-1' }, { timeout: 5_000 });
    expect(screen.queryByRole('button', { name: 'Purchase return' })).not.toBeInTheDocument();
  });
});
