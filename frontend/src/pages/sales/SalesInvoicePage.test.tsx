import { configure, screen, waitFor, within } from '@testing-library/react';
import userEvent, { type UserEvent } from '@testing-library/user-event';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { startApp, stopApp } from '../../test/startApp';
import type { Answer, ReceivedRequest } from '../../test/loopbackService';
import type { SalesRequest } from './salesRequest';
import { answerReads, invoice, invoiceLine, pathOf } from './testFixtures';

afterEach(async () => {
  vi.useRealTimers();
  await stopApp();
});
// Every price waits 350 ms plus a round trip; leave room on a busy machine.
configure({ asyncUtilTimeout: 3_000 });

const EVERYTHING = ['SALES_CREATE', 'SALES_VIEW', 'SALES_POST', 'BATCH_OVERRIDE', 'PRICE_OVERRIDE'];
type Override = (request: ReceivedRequest) => Answer | undefined;

const escaped = (text: string) => text.replace(/[.*+?^${}()|[\]\\]/g, '\\$&');
/** A field by its label, whether or not the label carries the required-field asterisk. */
const labelled = (label: string) => new RegExp(`^${escaped(label)}\\*?$`);

async function openEditor(path: string, { permissions = EVERYTHING, override }: { permissions?: string[]; override?: Override } = {}) {
  const started = await startApp({ path, permissions, answer: (request) => override?.(request) ?? answerReads(request) });
  const { service } = started;
  const sent = (method: string, path: string) =>
    service.received.filter((request) => request.method === method && pathOf(request) === path);
  return {
    ...started,
    user: userEvent.setup(),
    previews: () => sent('POST', '/sales-invoices/preview').map((request) => request.body as SalesRequest),
    sent,
  };
}

/** Answers previews with a bill of `total` and counts nothing else. */
const previewOf =
  (total: string, extra: Parameters<typeof invoice>[1] = {}): Override =>
  (request) =>
    request.method === 'POST' && pathOf(request) === '/sales-invoices/preview' ? { status: 200, body: invoice(total, extra) } : undefined;

async function addProduct(user: UserEvent, row = 1) {
  await user.type(screen.getByLabelText('Add product (name, code or barcode)'), 'dolo');
  await user.click(await screen.findByRole('option', { name: /Dolo 650/ }));
  return screen.findByLabelText(`Qty, row ${row}`);
}

const button = (name: string) => screen.getByRole('button', { name });
const postButton = () => button('Post invoice');
/** The editor's body, once the lookups have arrived and the only warehouse is chosen. */
async function editorShown() {
  const warehouse = await screen.findByLabelText(labelled('Warehouse'), undefined, { timeout: 5_000 });
  await waitFor(() => expect(warehouse).toHaveValue('w1'));
  // A wholesale bill's customer list arrives on its own, after or before the lookups.
  await waitFor(() => expect(screen.queryByLabelText(labelled('Customer'))?.getAttribute('aria-busy') ?? null).toBeNull());
}

/** Types into the customer picker and takes the first customer it offers. */
async function chooseCustomer(user: UserEvent, typed = 'asha') {
  await user.type(screen.getByRole('combobox', { name: labelled('Customer') }), typed);
  await user.click(await screen.findByRole('option', { name: /Asha Medicals/ }));
}

async function readyWholesaleBill(user: UserEvent) {
  await editorShown();
  await chooseCustomer(user);
  await addProduct(user);
}

describe('a new wholesale invoice', { timeout: 20_000 }, () => {
  it('prices the bill, shows the credit position and the credit rest, and posts with payments', async () => {
    const { user, sent } = await openEditor('/sales/invoices/new', {
      override: (request) => {
        const route = `${request.method} ${pathOf(request)}`;
        if (route === 'POST /sales-invoices/preview')
          return {
            status: 200,
            body: invoice('1000.00', { customerBalance: '2000.00', creditLimit: '5000.00', creditAvailable: '500.00' }),
          };
        const posted = invoice('1000.00', { documentNo: 'INV-9', status: 'POSTED', paymentStatus: 'PARTIAL' });
        if (route === 'POST /sales-invoices') return { status: 201, body: posted };
        if (route === 'GET /sales-invoices/i9') return { status: 200, body: posted };
        return undefined;
      },
    });
    await editorShown();
    expect(screen.getByRole('heading', { level: 1, name: 'New wholesale invoice' })).toBeInTheDocument();
    expect(screen.getByText('Search or scan a product to start the bill.')).toBeInTheDocument();
    expect(button('Save draft')).toBeDisabled();
    expect(postButton()).toBeDisabled();

    await readyWholesaleBill(user);
    expect(screen.getByLabelText('Pack, row 1')).toHaveDisplayValue('Strip');
    expect(screen.getByLabelText('Qty, row 1')).toHaveValue('1');

    const credit = await screen.findByText(/^Balance ₹2,000.00 · credit limit ₹5,000.00 ·/);
    // 1,000 on credit against 500 available.
    expect(within(credit).getByText('available ₹500.00')).toHaveClass('text-red-600');
    await user.type(screen.getByLabelText('Amount (₹)'), '600');
    expect(await screen.findByText('· ₹400.00 goes on credit')).toBeInTheDocument();
    expect(screen.getByText(/^Paid ₹600.00 of ₹1,000.00/)).toBeInTheDocument();
    await waitFor(() => expect(within(credit).getByText('available ₹500.00')).not.toHaveClass('text-red-600'));

    await waitFor(() => expect(postButton()).toBeEnabled());
    await user.click(postButton());
    expect(await screen.findByText('Invoice INV-9 posted')).toBeInTheDocument();
    expect(await screen.findByRole('heading', { level: 1, name: 'INV-9' })).toBeInTheDocument();
    expect(window.location.pathname).toBe('/sales/invoices/i9');

    const [create] = sent('POST', '/sales-invoices');
    expect(create?.headers['idempotency-key']).toMatch(/^[0-9a-f-]{36}$/);
    expect(create?.body).toMatchObject({
      invoiceType: 'WHOLESALE',
      warehouseId: 'w1',
      customerId: 'c1',
      customerName: null,
      post: true,
      whatsappPreference: 'DEFAULT',
      items: [{ productId: 'p1', packingId: 'k-strip', batchId: null, quantity: '1', rate: null }],
      payments: [{ mode: 'CASH', amount: '600', referenceNo: null }],
    });
  });

  it('keeps its idempotency key when a failed post is tried again', async () => {
    let attempts = 0;
    const { user, sent } = await openEditor('/sales/invoices/new', {
      override: (request) => {
        if (request.method === 'POST' && pathOf(request) === '/sales-invoices') {
          attempts += 1;
          return attempts === 1
            ? { status: 503, body: { detail: 'Service is restarting', code: 'UNAVAILABLE' } }
            : { status: 201, body: invoice('1000.00', { id: 'i9', documentNo: 'INV-9', status: 'POSTED' }) };
        }
        if (request.method === 'GET' && pathOf(request) === '/sales-invoices/i9')
          return { status: 200, body: invoice('1000.00', { documentNo: 'INV-9', status: 'POSTED' }) };
        return previewOf('1000.00')(request);
      },
    });
    await readyWholesaleBill(user);
    await waitFor(() => expect(postButton()).toBeEnabled());
    await user.click(postButton());
    expect(await screen.findByText('Service is restarting')).toBeInTheDocument();
    expect(screen.getByLabelText('Qty, row 1')).toHaveValue('1');
    expect(window.location.pathname).toBe('/sales/invoices/new');

    await waitFor(() => expect(postButton()).toBeEnabled());
    await user.click(postButton());
    expect(await screen.findByText('Invoice INV-9 posted')).toBeInTheDocument();
    const keys = sent('POST', '/sales-invoices').map((request) => request.headers['idempotency-key']);
    expect(keys).toHaveLength(2);
    expect(keys[1]).toBe(keys[0]);
  });

  it('sends one preview 350 ms after fast typing and none while a quantity is not above 0', async () => {
    const { user, previews } = await openEditor('/sales/invoices/new', { override: previewOf('1000.00') });
    await readyWholesaleBill(user);
    await waitFor(() => expect(previews()).toHaveLength(1));
    await waitFor(() => expect(postButton()).toBeEnabled());

    const quantity = screen.getByLabelText('Qty, row 1');
    await user.clear(quantity);
    await user.type(quantity, '125');
    await new Promise((resolve) => setTimeout(resolve, 250));
    expect(previews()).toHaveLength(1);
    await waitFor(() => expect(previews()).toHaveLength(2));
    expect(previews()[1]?.items[0]?.quantity).toBe('125');

    for (const value of ['0', '-1', 'abc']) {
      await user.clear(quantity);
      await user.type(quantity, value);
      await new Promise((resolve) => setTimeout(resolve, 500));
      expect(previews()).toHaveLength(2);
      expect(postButton()).toBeDisabled();
      expect(button('Save draft')).toBeDisabled();
      expect(screen.queryByRole('heading', { name: 'Bill' })).not.toBeInTheDocument();
    }
  });

  it('shows a failed preview in the bill and keeps save and post off', async () => {
    const { user, previews } = await openEditor('/sales/invoices/new', {
      override: (request) =>
        request.method === 'POST' && pathOf(request) === '/sales-invoices/preview'
          ? { status: 422, body: { detail: 'Only 12 strips of Dolo 650 in stock' } }
          : undefined,
    });
    await readyWholesaleBill(user);
    expect(await screen.findByText('Only 12 strips of Dolo 650 in stock')).toBeInTheDocument();
    expect(postButton()).toBeDisabled();
    expect(button('Save draft')).toBeDisabled();
    // A failed body is not asked again.
    await new Promise((resolve) => setTimeout(resolve, 500));
    expect(previews()).toHaveLength(1);
  });

  it('resets the batch to FEFO when the pack changes, and offers only sellable batches', async () => {
    vi.useFakeTimers({ toFake: ['Date'], now: new Date('2027-01-08T06:00:00Z') });
    const { user, previews } = await openEditor('/sales/invoices/new', { override: previewOf('1000.00') });
    await readyWholesaleBill(user);
    const batch = screen.getByLabelText('Batch, row 1');
    await waitFor(() => expect(within(batch).getAllByRole('option')).toHaveLength(3));
    // An expired batch is named but cannot be chosen; one near its expiry says how near.
    const options = within(batch).getAllByRole('option');
    expect(options.map((option) => option.textContent)).toEqual([
      'FEFO (auto)',
      'DL100 · 31/12/2026 · 50 · expired',
      'DL101 · 31/01/2027 · 300 · expires in 23 days',
    ]);
    expect(options.map((option) => (option as HTMLOptionElement).disabled)).toEqual([false, true, false]);
    await user.selectOptions(batch, 'b-1');
    await waitFor(() => expect(previews().at(-1)?.items[0]?.batchId).toBe('b-1'));

    await user.selectOptions(screen.getByLabelText('Pack, row 1'), 'k-tab');
    expect(batch).toHaveValue('');
    expect(batch).toHaveDisplayValue('FEFO (auto)');
    await waitFor(() => expect(previews().at(-1)?.items[0]).toMatchObject({ packingId: 'k-tab', batchId: null }));
  });

  it('is driven from the keyboard: Alt+N, the arrows and Enter add a product, Ctrl+S saves, Ctrl+Enter posts', async () => {
    const posted = invoice('1000.00', { documentNo: 'INV-9', status: 'POSTED' });
    const { user, sent } = await openEditor('/sales/invoices/new', {
      override: (request) => {
        const route = `${request.method} ${pathOf(request)}`;
        if (route === 'POST /sales-invoices')
          return (request.body as SalesRequest).post ? { status: 201, body: posted } : { status: 503, body: { detail: 'Try again' } };
        if (route === 'GET /sales-invoices/i9') return { status: 200, body: posted };
        return previewOf('1000.00')(request);
      },
    });
    await editorShown();
    expect(screen.getByText(/^Keys: Alt\+N product search/)).toBeInTheDocument();
    // The customer by typing, the product by the arrows: no mouse.
    await user.type(screen.getByRole('combobox', { name: labelled('Customer') }), 'asha{Enter}');
    expect(screen.getByRole('combobox', { name: labelled('Customer') })).toHaveValue('Asha Medicals (C-001)');
    await user.keyboard('{Alt>}n{/Alt}');
    const search = screen.getByLabelText('Add product (name, code or barcode)');
    expect(search).toHaveFocus();
    await user.keyboard('dolo');
    await screen.findByRole('option', { name: /Dolo 650/ });
    await user.keyboard('{ArrowDown}{Enter}');
    expect(await screen.findByLabelText('Qty, row 1')).toHaveValue('1');
    expect(search).toHaveValue('');
    await waitFor(() => expect(button('Save draft')).toBeEnabled());

    await user.keyboard('{Control>}s{/Control}');
    expect(await screen.findByText('Try again')).toBeInTheDocument();
    await waitFor(() => expect(postButton()).toBeEnabled());
    await user.keyboard('{Control>}{Enter}{/Control}');
    expect(await screen.findByText('Invoice INV-9 posted')).toBeInTheDocument();
    expect(sent('POST', '/sales-invoices').map((request) => (request.body as SalesRequest).post)).toEqual([false, true]);
  });

  it('shows a refused bill as the refusal, not as the figures of the bill before', async () => {
    const { user } = await openEditor('/sales/invoices/new', {
      override: (request) => {
        if (request.method !== 'POST' || pathOf(request) !== '/sales-invoices/preview') return undefined;
        const refused = (request.body as SalesRequest).items[0]?.batchId === 'b-1';
        return refused ? { status: 409, body: { detail: 'Batch DL101 is on hold' } } : { status: 200, body: invoice('1000.00') };
      },
    });
    await readyWholesaleBill(user);
    await screen.findByLabelText('Bill summary');
    const batch = screen.getByLabelText('Batch, row 1');
    await waitFor(() => expect(within(batch).getAllByRole('option').length).toBeGreaterThan(1));
    await user.selectOptions(batch, 'b-1');
    expect(await screen.findByText('Batch DL101 is on hold')).toBeInTheDocument();
    expect(screen.queryByLabelText('Bill summary')).not.toBeInTheDocument();
    expect(postButton()).toBeDisabled();
  });

  it('keeps the lines when the bill type changes, dropping what a counter bill cannot carry', async () => {
    const { user } = await openEditor('/sales/invoices/new', { override: previewOf('1000.00') });
    await readyWholesaleBill(user);
    await user.type(screen.getByLabelText('Rate, row 1'), '12');
    await user.type(screen.getByLabelText('Free, row 1'), '1');
    await user.type(screen.getByLabelText('Disc %, row 1'), '5');

    await user.selectOptions(screen.getByLabelText('Bill type'), 'RETAIL');
    expect(await screen.findByRole('heading', { level: 1, name: 'Retail bill (POS)' })).toBeInTheDocument();
    expect(window.location.pathname).toBe('/sales/pos');
    expect(screen.getByLabelText('Qty, row 1')).toHaveValue('1');
    expect(screen.getByLabelText('Rate, row 1')).toHaveValue('');
    expect(screen.getByLabelText('Disc %, row 1')).toHaveValue('5');
    expect(screen.queryByLabelText('Free, row 1')).not.toBeInTheDocument();

    await user.selectOptions(screen.getByLabelText('Bill type'), 'WHOLESALE');
    expect(await screen.findByRole('heading', { level: 1, name: 'New wholesale invoice' })).toBeInTheDocument();
    expect(window.location.pathname).toBe('/sales/invoices/new');
    expect(screen.getByLabelText('Qty, row 1')).toHaveValue('1');
  });

  it('adds nothing, and says nothing, when the packs of a product cannot be read', async () => {
    const { user, sent } = await openEditor('/sales/invoices/new', {
      override: (request) =>
        request.method === 'GET' && pathOf(request) === '/products/p1' ? { status: 500, body: { detail: 'Broken' } } : undefined,
    });
    await editorShown();
    await user.type(screen.getByLabelText('Add product (name, code or barcode)'), 'dolo');
    await user.click(await screen.findByRole('option', { name: /Dolo 650/ }));
    await waitFor(() => expect(sent('GET', '/products/p1')).toHaveLength(1));
    await new Promise((resolve) => setTimeout(resolve, 200));
    expect(screen.getByText('Search or scan a product to start the bill.')).toBeInTheDocument();
    expect(screen.queryByText('Broken')).not.toBeInTheDocument();
  });

  it('is closed to users who cannot create sales', async () => {
    await openEditor('/sales/invoices/new', { permissions: ['SALES_VIEW'] });
    expect(await screen.findByText('You do not have access to this page.', undefined, { timeout: 5_000 })).toBeInTheDocument();
  });

  it('without posting rights offers drafts only', async () => {
    const { user } = await openEditor('/sales/invoices/new', {
      permissions: ['SALES_CREATE', 'SALES_VIEW'],
      override: previewOf('1000.00'),
    });
    await readyWholesaleBill(user);
    expect(await screen.findByText('You can save drafts; a user with posting rights must post them.')).toBeInTheDocument();
    expect(screen.getByText(/Raising a discount or free quantity above the default needs the price-override permission\.$/)).toBeInTheDocument();
    expect(screen.queryByRole('button', { name: 'Post invoice' })).not.toBeInTheDocument();
    expect(screen.queryByLabelText('Batch, row 1')).not.toBeInTheDocument();
    expect(await screen.findByRole('heading', { name: 'Bill' })).toBeInTheDocument();
    expect(screen.queryByText('Payment received now (optional)')).not.toBeInTheDocument();
  });
});

describe('a retail bill', { timeout: 20_000 }, () => {
  it('must be paid in full before it can be posted', async () => {
    const { user, sent } = await openEditor('/sales/pos', {
      override: (request) => {
        if (request.method === 'POST' && pathOf(request) === '/sales-invoices')
          return { status: 201, body: invoice('118.00', { invoiceType: 'RETAIL', documentNo: 'CS-4', status: 'POSTED' }) };
        if (request.method === 'GET' && pathOf(request) === '/sales-invoices/i9')
          return { status: 200, body: invoice('118.00', { invoiceType: 'RETAIL', documentNo: 'CS-4', status: 'POSTED' }) };
        return previewOf('118.00', { invoiceType: 'RETAIL', pricesIncludeTax: true })(request);
      },
    });
    await editorShown();
    expect(screen.getByRole('heading', { level: 1, name: 'Retail bill (POS)' })).toBeInTheDocument();
    expect(screen.getByLabelText('Customer name')).toHaveAttribute('placeholder', 'Cash customer');
    expect(screen.queryByLabelText(labelled('Customer'))).not.toBeInTheDocument();
    expect(screen.queryByRole('button', { name: 'Save draft' })).not.toBeInTheDocument();

    await addProduct(user);
    expect(screen.getByLabelText('Rate, row 1')).toBeDisabled();
    expect(screen.getByLabelText('Rate, row 1')).toHaveAttribute('placeholder', 'MRP');
    expect(await screen.findByText('Payment (required)')).toBeInTheDocument();
    expect(await screen.findByText('Prices include GST')).toBeInTheDocument();

    await user.type(screen.getByLabelText('Amount (₹)'), '100');
    expect(await screen.findByText('Walk-in customers pay the full amount')).toBeInTheDocument();
    await new Promise((resolve) => setTimeout(resolve, 500));
    expect(postButton()).toBeDisabled();

    await user.click(button('Paid in full'));
    expect(screen.getByLabelText('Amount (₹)')).toHaveValue('118.00');
    expect(screen.queryByText('Walk-in customers pay the full amount')).not.toBeInTheDocument();
    await waitFor(() => expect(postButton()).toBeEnabled());
    await user.click(postButton());
    expect(await screen.findByText('Invoice CS-4 posted')).toBeInTheDocument();
    expect(sent('POST', '/sales-invoices')[0]?.body).toMatchObject({
      invoiceType: 'RETAIL',
      customerId: null,
      customerName: null,
      payments: [{ mode: 'CASH', amount: '118.00', referenceNo: null }],
    });
  });

  it('flags an over-payment and splits payments over modes', async () => {
    const { user } = await openEditor('/sales/pos', { override: previewOf('118.00', { invoiceType: 'RETAIL' }) });
    await editorShown();
    await addProduct(user);
    await screen.findByText('Payment (required)');
    await user.click(button('Split payment'));
    const modes = screen.getAllByLabelText('Mode');
    expect(modes.map((select) => (select as HTMLSelectElement).value)).toEqual(['CASH', 'UPI']);
    expect(screen.getAllByLabelText('Reference')[1]).toHaveAttribute('placeholder', 'UTR / card / cheque no.');
    expect(screen.getAllByLabelText('Reference')[0]).not.toHaveAttribute('placeholder');
    const [cash, upi] = screen.getAllByLabelText('Amount (₹)');
    await user.type(cash!, '100');
    await user.type(upi!, '20');
    expect(await screen.findByText('More than the bill total')).toBeInTheDocument();
    expect(screen.getByText(/^Paid ₹120.00 of ₹118.00/)).toBeInTheDocument();

    await user.click(screen.getAllByRole('button', { name: 'Remove payment' })[1]!);
    expect(screen.getAllByLabelText('Mode')).toHaveLength(1);
    expect(screen.queryByRole('button', { name: 'Remove payment' })).not.toBeInTheDocument();
  });
});

describe('a saved invoice', { timeout: 20_000 }, () => {
  const draft = invoice('354.00', {
    id: 'd1',
    status: 'DRAFT',
    version: 4,
    notes: 'Deliver by noon',
    items: [
      invoiceLine({ batchNo: 'DL101', quantity: '2', freeQuantity: '1', rate: '90.00' }),
      invoiceLine({ productId: 'p2', productName: 'Crocin', packingId: 'k-box', packingLabel: 'Box', quantity: '1' }),
      invoiceLine({ batchNo: 'DL102', quantity: '1.5' }),
    ],
  });

  it('reopens a draft with its split lines merged, saves it with its version and discards it', async () => {
    let version = 4;
    const { user, sent } = await openEditor('/sales/invoices/d1', {
      override: (request) => {
        const route = `${request.method} ${pathOf(request)}`;
        if (route === 'GET /sales-invoices/d1') return { status: 200, body: { ...draft, version } };
        if (route === 'PUT /sales-invoices/d1') {
          version += 1;
          return { status: 200, body: { ...draft, version } };
        }
        if (route === 'POST /sales-invoices/d1/cancel') return { status: 204 };
        if (route === 'GET /sales-invoices') return { status: 200, body: { items: [], page: 0, totalPages: 0, totalItems: 0 } };
        return previewOf('354.00')(request);
      },
    });
    await editorShown();
    expect(screen.getByRole('heading', { level: 1, name: 'Draft sales invoice' })).toBeInTheDocument();
    expect(screen.queryByLabelText('Bill type')).not.toBeInTheDocument();
    expect(screen.getByLabelText('Notes')).toHaveValue('Deliver by noon');
    expect(screen.getByLabelText(labelled('Customer'))).toHaveValue('Asha Medicals (C-001)');
    expect(screen.getByLabelText('Qty, row 1')).toHaveValue('3.5');
    expect(screen.getByLabelText('Qty, row 2')).toHaveValue('1');
    expect(screen.queryByLabelText('Qty, row 3')).not.toBeInTheDocument();
    expect(screen.getByLabelText('Free, row 1')).toHaveValue('');
    expect(screen.getByLabelText('Rate, row 1')).toHaveValue('');
    expect(screen.getByLabelText('Batch, row 1')).toHaveValue('');
    // Packs of p1 arrive from the product; p2 cannot be read and keeps its own pack.
    await waitFor(() => expect(within(screen.getByLabelText('Pack, row 1')).getAllByRole('option')).toHaveLength(2));
    expect(screen.getByLabelText('Pack, row 2')).toHaveDisplayValue('Box');

    await waitFor(() => expect(button('Save draft')).toBeEnabled());
    await user.click(button('Save draft'));
    expect(await screen.findByText('Draft saved')).toBeInTheDocument();
    await waitFor(() => expect(button('Save draft')).toBeEnabled());
    await user.click(button('Save draft'));
    await waitFor(() => expect(sent('PUT', '/sales-invoices/d1')).toHaveLength(2));
    const puts = sent('PUT', '/sales-invoices/d1');
    expect(puts.map((request) => (request.body as SalesRequest).version)).toEqual([4, 5]);
    expect(puts[0]?.body).toMatchObject({
      post: false,
      notes: 'Deliver by noon',
      items: [
        { productId: 'p1', packingId: 'k-strip', quantity: '3.5', freeQuantity: null, batchId: null },
        { productId: 'p2', packingId: 'k-box', quantity: '1' },
      ],
    });
    expect(puts[0]?.headers['idempotency-key']).toBeUndefined();

    // The second save reopens the draft once more; discard from the editor that shows.
    await waitFor(() => expect(button('Save draft')).toBeEnabled());
    await user.click(button('Discard draft'));
    expect(await screen.findByText('Draft discarded', undefined, { timeout: 3_000 })).toBeInTheDocument();
    await waitFor(() => expect(window.location.pathname).toBe('/sales/invoices'));
    const [cancel] = sent('POST', '/sales-invoices/d1/cancel');
    expect(cancel?.body).toBeUndefined();
  });

  it('opens a posted invoice read-only, after a failed load is tried again', async () => {
    let loads = 0;
    await openEditor('/sales/invoices/x1', {
      override: (request) => {
        if (request.method !== 'GET' || pathOf(request) !== '/sales-invoices/x1') return undefined;
        loads += 1;
        return loads === 1
          ? { status: 404, body: { detail: 'No such invoice' } }
          : { status: 200, body: invoice('354.00', { id: 'x1', documentNo: 'INV-7', status: 'POSTED', paymentStatus: 'PAID' }) };
      },
    });
    expect(await screen.findByText('No such invoice', undefined, { timeout: 5_000 })).toBeInTheDocument();
    await userEvent.click(button('Try again'));
    expect(await screen.findByRole('heading', { level: 1, name: 'INV-7' })).toBeInTheDocument();
    expect(screen.getByText('POSTED')).toBeInTheDocument();
    expect(screen.queryByLabelText('Qty, row 1')).not.toBeInTheDocument();
    expect(screen.getByText('Dolo 650')).toBeInTheDocument();
  });
});
