import { screen, waitFor, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { afterEach, describe, expect, it } from 'vitest';
import { startApp, stopApp } from '../../../test/startApp';
import type { Answer, ReceivedRequest } from '../../../test/loopbackService';
import { LOOKUPS, SCHEMES, envelope, pathOf } from './testFixtures';
import type { ProductEnvelope } from './types';
import { writesTo } from '../../../test/loopbackService';

afterEach(stopApp);

const EDITOR = ['PRODUCT_VIEW', 'PRODUCT_CREATE', 'PRODUCT_UPDATE', 'PRICING_MANAGE'];

type Override = (request: ReceivedRequest) => Answer | undefined;

async function openForm(path: string, { permissions = EDITOR, override }: { permissions?: string[]; override?: Override } = {}) {
  let stored: ProductEnvelope = envelope();
  const started = await startApp({
    path,
    permissions,
    answer: (request) => {
      const answered = override?.(request);
      if (answered !== undefined) return answered;
      const route = `${request.method} ${pathOf(request)}`;
      if (route === 'GET /lookups') return { status: 200, body: LOOKUPS };
      if (route === 'GET /products/p1') return { status: 200, body: stored };
      if (route === 'PUT /products/p1') {
        stored = envelope({ ...(request.body as Partial<ProductEnvelope['product']>), version: 4 });
        return { status: 200, body: stored };
      }
      if (route === 'PATCH /products/p1/status') {
        stored = envelope({ status: (request.body as { status: 'ACTIVE' | 'INACTIVE' }).status, version: 4 });
        return { status: 200, body: stored };
      }
      if (route === 'GET /products/p1/schemes') return { status: 200, body: SCHEMES };
      if (route.startsWith('GET /products')) return { status: 200, body: { items: [], page: 0, totalPages: 0, totalItems: 0 } };
      return undefined;
    },
  });
  await screen.findByRole('button', { name: 'Back' }, { timeout: 5_000 });
  const writes = () => writesTo(started.service);
  return { ...started, user: userEvent.setup(), writes };
}

const escaped = (text: string) => text.replace(/[.*+?^${}()|[\]\\]/g, '\\$&');
/** A field by its label, whether or not the label carries the required-field asterisk. */
const labelled = (label: string) => new RegExp(`^${escaped(label)}\\*?$`);
const radio = (kind: string, row: number) => screen.getByRole('radio', { name: `Default ${kind} unit, row ${row}` });
const chosenRows = (kind: string) =>
  screen
    .getAllByRole('radio', { name: new RegExp(`^Default ${kind} unit`) })
    .map((input, index) => ((input as HTMLInputElement).checked ? index + 1 : null))
    .filter((row) => row !== null);

describe('new product', () => {
  it('starts from the defaults and sends a new product with its barcodes split', async () => {
    const { user, writes } = await openForm('/products/new', {
      override: (request) =>
        request.method === 'POST' && pathOf(request) === '/products'
          ? { status: 201, body: envelope({ id: 'p9', code: 'P-0042', name: 'Dolo' }) }
          : undefined,
    });
    expect(screen.getByRole('heading', { level: 1, name: 'New product' })).toBeInTheDocument();
    expect(screen.getByText('Prices are per price pack (e.g. a strip of 10).')).toBeInTheDocument();
    expect(screen.getByText('Leave blank to auto-number')).toBeInTheDocument();
    expect(screen.getByLabelText(labelled('Dosage form'))).toHaveDisplayValue('Tablet');
    expect(screen.getByLabelText(labelled('Drug schedule'))).toHaveDisplayValue('Not scheduled');
    expect(screen.getByLabelText(labelled('Base unit'))).toHaveDisplayValue('Tablet');
    expect(screen.getByLabelText(labelled('Reorder level (base units)'))).toHaveValue('0');
    expect(screen.getByLabelText(labelled('Track batches & expiry'))).toBeChecked();
    expect(screen.getByLabelText(labelled('Label, row 1'))).toHaveValue('Tablet');
    expect(['price', 'sale', 'purchase'].map(chosenRows)).toEqual([[1], [1], [1]]);
    expect(screen.queryByRole('button', { name: 'Remove packing' })).not.toBeInTheDocument();
    expect(screen.queryByText('Schemes')).not.toBeInTheDocument();

    await user.type(screen.getByLabelText(labelled('Name')), 'Dolo');
    await user.type(screen.getByLabelText(labelled('HSN code')), '3004');
    await user.selectOptions(screen.getByLabelText(labelled('GST profile')), 'GST 12%');
    await user.type(screen.getByLabelText(labelled('MRP')), '30');
    await user.type(screen.getByLabelText(labelled('One barcode per line')), 'a b,c');
    await user.click(screen.getByRole('button', { name: 'Save' }));

    expect(await screen.findByText('Product P-0042 created')).toBeInTheDocument();
    expect(writes()).toHaveLength(1);
    expect(writes()[0]?.body).toMatchObject({
      code: null,
      name: 'Dolo',
      taxProfileId: 'gst12',
      mrp: '30',
      ptr: null,
      barcodes: ['a', 'b', 'c'],
      packings: [{ id: null, unitCode: 'TAB', label: 'Tablet', unitsPerPack: '1', isPriceUnit: true, isDefaultSale: true, isDefaultPurchase: true }],
    });
    expect(writes()[0]?.body).not.toHaveProperty('version');
    // The new product's own address, without a history entry for the blank form.
    await waitFor(() => expect(window.location.pathname).toBe('/products/p9'));
    expect(await screen.findByRole('heading', { level: 1, name: 'Dolo (P-0042)' }, { timeout: 5_000 })).toBeInTheDocument();
  }, 15_000);

  it('refuses a product packed only in strips of 10, below the packing table', async () => {
    const { user, writes } = await openForm('/products/new');
    await user.click(screen.getByRole('button', { name: 'Add packing' }));
    expect(screen.getByLabelText(labelled('Unit, row 2'))).toHaveDisplayValue('Strip');
    expect(screen.getByLabelText(labelled('Base units per pack, row 2'))).toHaveValue(10);
    await user.click(screen.getAllByRole('button', { name: 'Remove packing' })[0] as HTMLElement);
    await user.type(screen.getByLabelText(labelled('Label, row 1')), 'Strip of 10');
    await user.click(screen.getByRole('button', { name: 'Save' }));
    expect(await screen.findByText('Include a packing of 1 base unit')).toBeInTheDocument();
    expect(screen.getByLabelText(labelled('Name'))).toHaveAccessibleDescription('Required');
    expect(writes()).toHaveLength(0);
  });
});

describe('editing a product', () => {
  it('shows the loaded product, its first row as sale default when none is flagged', async () => {
    await openForm('/products/p1');
    expect(screen.getByRole('heading', { level: 1, name: 'Paracetamol (P-0001)' })).toBeInTheDocument();
    expect(screen.getByLabelText(labelled('Generic name'))).toHaveValue('Acetaminophen');
    expect(screen.getByLabelText(labelled('PTS (price to stockist)'))).toHaveValue('');
    expect(screen.getByLabelText(labelled('One barcode per line'))).toHaveValue('8901234567890');
    expect(screen.queryByText('Leave blank to auto-number')).not.toBeInTheDocument();
    expect([chosenRows('price'), chosenRows('sale'), chosenRows('purchase')]).toEqual([[2], [1], [2]]);
  });

  it('keeps default positions when a row is removed and sends the version', async () => {
    const { user, writes } = await openForm('/products/p1');
    await user.click(screen.getByRole('button', { name: 'Add packing' }));
    await user.type(screen.getByLabelText(labelled('Label, row 3')), 'Box of 100');
    await user.click(radio('sale', 3));
    // Row 2 goes; row 3 moves into position 2 and takes its price and purchase choices. The sale
    // choice pointed at position 3, which is gone: it falls back to the first row.
    await user.click(screen.getAllByRole('button', { name: 'Remove packing' })[1] as HTMLElement);
    expect([chosenRows('price'), chosenRows('sale'), chosenRows('purchase')]).toEqual([[2], [1], [2]]);
    // A row added afterwards does not take the fallen-back choice.
    await user.click(screen.getByRole('button', { name: 'Add packing' }));
    await user.type(screen.getByLabelText(labelled('Label, row 3')), 'Strip');
    expect(chosenRows('sale')).toEqual([1]);
    await user.click(screen.getAllByRole('button', { name: 'Remove packing' })[2] as HTMLElement);
    await user.click(screen.getByRole('button', { name: 'Save' }));

    expect(await screen.findByText('Product saved')).toBeInTheDocument();
    const body = writes()[0]?.body as { version: number; packings: unknown[] };
    expect(writes()[0]?.method).toBe('PUT');
    expect(body.version).toBe(3);
    expect(body.packings).toEqual([
      { id: 'k1', unitCode: 'TAB', label: 'Tablet', unitsPerPack: '1', isPriceUnit: false, isDefaultSale: true, isDefaultPurchase: false },
      { id: null, unitCode: 'STRIP', label: 'Box of 100', unitsPerPack: '10', isPriceUnit: true, isDefaultSale: false, isDefaultPurchase: true },
    ]);
  });

  it.each([
    ['PTS above MRP without PTR is sent', '', '35', undefined],
    ['PTS above PTR is refused', '24', '25', 'PTS cannot exceed PTR'],
  ])('%s', async (_case, ptr, pts, message) => {
    const { user, writes } = await openForm('/products/p1');
    await user.clear(screen.getByLabelText(labelled('PTR (price to retailer)')));
    if (ptr !== '') await user.type(screen.getByLabelText(labelled('PTR (price to retailer)')), ptr);
    await user.type(screen.getByLabelText(labelled('PTS (price to stockist)')), pts);
    await user.click(screen.getByRole('button', { name: 'Save' }));
    if (message === undefined) {
      expect(await screen.findByText('Product saved')).toBeInTheDocument();
      expect(writes()[0]?.body).toMatchObject({ ptr: null, pts });
    } else {
      await waitFor(() => expect(screen.getByLabelText(labelled('PTS (price to stockist)'))).toHaveAccessibleDescription(message));
      expect(writes()).toHaveLength(0);
    }
  });

  it('puts the service field messages under the fields, or its message in a toast, and keeps the input', async () => {
    let refusal: Answer = {
      status: 422,
      body: { detail: 'Validation failed', code: 'VALIDATION', errors: { code: 'This code is already in use', 'packings[1].label': 'Label' } },
    };
    const { user } = await openForm('/products/p1', {
      override: (request) => (request.method === 'PUT' ? refusal : undefined),
    });
    await user.clear(screen.getByLabelText(labelled('Code')));
    await user.type(screen.getByLabelText(labelled('Code')), 'DUP-1');
    await user.click(screen.getByRole('button', { name: 'Save' }));
    await waitFor(() => expect(screen.getByLabelText(labelled('Code'))).toHaveAccessibleDescription('This code is already in use'));
    expect(within(screen.getByLabelText(labelled('Label, row 2')).closest('td') as HTMLElement).getByRole('alert')).toHaveTextContent('Label');
    expect(screen.queryByText('Validation failed')).not.toBeInTheDocument();

    refusal = { status: 409, body: { detail: 'Someone else changed this product', code: 'STALE_VERSION' } };
    await user.click(screen.getByRole('button', { name: 'Save' }));
    expect(await screen.findByText('Someone else changed this product')).toBeInTheDocument();
    expect(screen.getByLabelText(labelled('Code'))).toHaveValue('DUP-1');
  });

  it('deactivates and refills from the answer', async () => {
    const { user, writes } = await openForm('/products/p1');
    await user.click(screen.getByRole('button', { name: 'Deactivate' }));
    expect(await screen.findByText('Product inactive')).toBeInTheDocument();
    expect(writes()[0]).toMatchObject({ method: 'PATCH', body: { status: 'INACTIVE' } });
    expect(await screen.findByRole('button', { name: 'Activate' })).toBeInTheDocument();
  });

  it.each([
    [['PRODUCT_VIEW'], { save: false, status: false }],
    [['PRODUCT_VIEW', 'PRODUCT_DELETE'], { save: false, status: true }],
    [['PRODUCT_VIEW', 'PRODUCT_UPDATE'], { save: true, status: true }],
  ])('with %j: save %o', async (permissions, shown) => {
    await openForm('/products/p1', { permissions });
    expect(screen.queryByRole('button', { name: 'Save' }) !== null).toBe(shown.save);
    expect(screen.queryByRole('button', { name: 'Deactivate' }) !== null).toBe(shown.status);
    for (const control of [screen.getByLabelText(labelled('Name')), screen.getByRole('button', { name: 'Add packing' })]) {
      if (shown.save) expect(control).toBeEnabled();
      else expect(control).toBeDisabled();
    }
    // Schemes need PRICING_MANAGE to change.
    expect(await screen.findByText('10 + 1')).toBeInTheDocument();
    expect(screen.queryByRole('button', { name: 'Add scheme' })).not.toBeInTheDocument();
  });

  it('shows the error state with a retry when the product cannot be read', async () => {
    let fail = true;
    await startApp({
      path: '/products/p1',
      permissions: EDITOR,
      answer: (request) => {
        const path = pathOf(request);
        if (path === '/lookups') return { status: 200, body: LOOKUPS };
        if (path === '/products/p1' && fail) return { status: 404, body: { detail: 'No such product', code: 'NOT_FOUND' } };
        if (path === '/products/p1') return { status: 200, body: envelope() };
        if (path === '/products/p1/schemes') return { status: 200, body: [] };
        return undefined;
      },
    });
    expect(await screen.findByText('No such product', {}, { timeout: 5_000 })).toBeInTheDocument();
    fail = false;
    await userEvent.setup().click(screen.getByRole('button', { name: 'Try again' }));
    expect(await screen.findByRole('heading', { level: 1, name: 'Paracetamol (P-0001)' })).toBeInTheDocument();
    expect(await screen.findByText('No schemes')).toBeInTheDocument();
  });
});

describe('schemes', () => {
  it('lists the rules and switches a scheme by sending it whole', async () => {
    const { user, writes, service } = await openForm('/products/p1', {
      override: (request) => (request.method === 'PUT' && pathOf(request).includes('/schemes/') ? { status: 200, body: {} } : undefined),
    });
    const card = (await screen.findByText('10 + 1')).closest('section') as HTMLElement;
    const rows = within(card).getAllByRole('row');
    expect(within(card).getAllByRole('columnheader').map((cell) => cell.textContent)).toEqual(['Scheme', 'Rule', 'For', 'Valid', 'Status', 'Actions']);
    expect(rows[1]).toHaveTextContent('Buy 10 get 1 free');
    expect(rows[1]).toHaveTextContent('All');
    expect(rows[1]).toHaveTextContent('01/04/2026 – open');
    expect(rows[2]).toHaveTextContent('Buy 2.5 + 2.5% off');
    expect(rows[2]).toHaveTextContent('HOSPITAL');
    expect(rows[2]).toHaveTextContent('01/04/2026 – 30/06/2026');

    const schemeReads = () => service.received.filter((request) => request.method === 'GET' && pathOf(request) === '/products/p1/schemes');
    const readsBefore = schemeReads().length;
    await user.click(within(rows[2] as HTMLElement).getByRole('button', { name: 'Enable' }));
    await waitFor(() => expect(writes()).toHaveLength(1));
    expect(writes()[0]).toMatchObject({ method: 'PUT', path: '/products/p1/schemes/s2', body: { ...SCHEMES[1], active: true } });
    await waitFor(() => expect(schemeReads().length).toBeGreaterThan(readsBefore));
  });

  it('requires a minimum quantity above 0 before anything is sent', async () => {
    const { user, writes } = await openForm('/products/p1', {
      override: (request) => (request.method === 'POST' ? { status: 201, body: {} } : undefined),
    });
    await user.click(await screen.findByRole('button', { name: 'Add scheme' }));
    const dialog = screen.getByRole('dialog', { name: 'New scheme' });
    await user.type(within(dialog).getByLabelText(labelled('Name')), '10 + 1');
    const minimum = within(dialog).getByLabelText(labelled('Minimum qty (sale packs)'));
    for (const typed of ['0', '0.000', '-2']) {
      await user.clear(minimum);
      await user.type(minimum, typed);
      await user.click(within(dialog).getByRole('button', { name: 'Save' }));
      await waitFor(() => expect(minimum).toHaveAccessibleDescription('Must be a number > 0'));
      expect(writes(), `minimum ${typed}`).toHaveLength(0);
    }
    await user.clear(minimum);
    await user.type(minimum, '0.001');
    await user.click(within(dialog).getByRole('button', { name: 'Save' }));
    expect(await screen.findByText('Scheme added')).toBeInTheDocument();
    expect(writes()[0]?.body).toMatchObject({ minQty: '0.001' });
  });

  it('adds a scheme once name and minimum are filled, and shows a refusal inside the dialog', async () => {
    let answer: Answer = { status: 422, body: { detail: 'Validation failed', code: 'VALIDATION', errors: { validTo: 'Cannot be before the first day' } } };
    const { user, writes } = await openForm('/products/p1', {
      override: (request) => (request.method === 'POST' ? answer : undefined),
    });
    await user.click(await screen.findByRole('button', { name: 'Add scheme' }));
    const dialog = screen.getByRole('dialog', { name: 'New scheme' });
    const save = within(dialog).getByRole('button', { name: 'Save' });
    expect(save).toBeDisabled();
    expect(within(dialog).getByLabelText(labelled('Free qty'))).toHaveValue(0);
    expect(within(dialog).getByLabelText(labelled('Valid from'))).toHaveValue(new Date().toISOString().slice(0, 10));

    await user.type(within(dialog).getByLabelText(labelled('Name')), '10 + 2');
    expect(save).toBeDisabled();
    await user.type(within(dialog).getByLabelText(labelled('Minimum qty (sale packs)')), '10');
    await user.selectOptions(within(dialog).getByLabelText(labelled('Customer type')), 'Hospital');
    await user.type(within(dialog).getByLabelText(labelled('Valid to')), '2020-01-01');
    await user.click(save);

    expect(await within(dialog).findByText('Validation failed')).toBeInTheDocument();
    expect(within(dialog).getByLabelText(labelled('Valid to'))).toHaveAccessibleDescription('Cannot be before the first day');
    expect(writes()[0]?.body).toEqual({
      name: '10 + 2',
      minQty: '10',
      freeQty: '0',
      discountPct: '0',
      customerType: 'HOSPITAL',
      validFrom: new Date().toISOString().slice(0, 10),
      validTo: '2020-01-01',
    });

    answer = { status: 201, body: {} };
    await user.clear(within(dialog).getByLabelText(labelled('Valid to')));
    await user.click(save);
    expect(await screen.findByText('Scheme added')).toBeInTheDocument();
    expect(writes()[1]?.body).toMatchObject({ validTo: null });
    await waitFor(() => expect(screen.queryByRole('dialog', { name: 'New scheme' })).not.toBeInTheDocument());
  });
});
