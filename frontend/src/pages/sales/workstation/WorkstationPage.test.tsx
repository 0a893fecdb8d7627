import { configure, screen, waitFor, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { startApp, stopApp } from '../../../test/startApp';
import type { Answer, ReceivedRequest } from '../../../test/loopbackService';
import type { SalesRequest } from '../salesRequest';
import { PRODUCT, answerReads, invoice, invoiceLine, pathOf, queryOf } from '../testFixtures';
import { BEEP_HZ } from './beep';

afterEach(stopApp);
configure({ asyncUtilTimeout: 3_000 });

const EVERYTHING = ['SALES_CREATE', 'SALES_VIEW', 'SALES_POST'];
const CROCIN = { id: 'p2', code: 'P-0002', name: 'Crocin', strength: '500 mg', manufacturerName: 'GSK', mrp: '20.00' };
const CROCIN_ENVELOPE = {
  product: CROCIN,
  packings: [{ id: 'k-box', unitCode: 'BOX', label: 'Box', unitsPerPack: 1, isPriceUnit: true, isDefaultSale: true, isDefaultPurchase: false }],
  barcodes: [],
};
const paged = (items: unknown[]) => ({ items, page: 0, totalPages: 1, totalItems: items.length });

/** Tones played through a stand-in audio output. */
let tones: number[] = [];
class FakeAudioContext {
  state = 'running';
  currentTime = 0;
  destination = {};
  createOscillator() {
    const oscillator = {
      type: '',
      frequency: { value: 0 },
      onended: null as (() => void) | null,
      connect: () => undefined,
      start: () => tones.push(oscillator.frequency.value),
      stop: () => undefined,
    };
    return oscillator;
  }
  createGain() {
    return { connect: () => undefined };
  }
  resume() {
    return Promise.resolve();
  }
  close() {
    return Promise.resolve();
  }
}

beforeEach(() => {
  tones = [];
  vi.stubGlobal('AudioContext', FakeAudioContext);
  // Printing is checked where it matters; elsewhere the counter does not print by itself.
  localStorage.setItem('cvl.workstation.print', JSON.stringify({ format: '', autoPrint: false }));
});
afterEach(() => vi.unstubAllGlobals());

/** Products by what was scanned or typed; every other read as the sales fixtures answer it. */
function counterReads(request: ReceivedRequest): Answer | undefined {
  const path = pathOf(request);
  if (request.method === 'GET' && path === '/products') {
    const q = queryOf(request).get('q');
    if (q === '8901') return { status: 200, body: paged([PRODUCT]) };
    if (q === 'tab') return { status: 200, body: paged([PRODUCT, CROCIN]) };
    if (q === 'boom') return { status: 500, body: { detail: 'Search is down' } };
    return { status: 200, body: paged([]) };
  }
  if (request.method === 'GET' && path === '/products/p2') return { status: 200, body: CROCIN_ENVELOPE };
  if (request.method === 'GET' && path === '/print-settings')
    return { status: 200, body: { defaultFormat: 'THERMAL_80', headerNote: null, showBatchExpiry: true, showHsn: true, showGstSummary: true, showTerms: true } };
  return answerReads(request);
}

/** Prices every bill at `total`, one priced line per bill line. */
function priceAt(total: string, extra: Parameters<typeof invoice>[1] = {}) {
  return (request: ReceivedRequest): Answer | undefined => {
    if (request.method !== 'POST' || pathOf(request) !== '/sales-invoices/preview') return undefined;
    const body = request.body as SalesRequest;
    const items = body.items.map((item) => invoiceLine({ productId: item.productId, packingId: item.packingId, lineTotal: '59.00' }));
    return { status: 200, body: invoice(total, { invoiceType: body.invoiceType, items, ...extra }) };
  };
}

type Override = (request: ReceivedRequest) => Answer | undefined;

async function openCounter({ permissions = EVERYTHING, override }: { permissions?: string[]; override?: Override } = {}) {
  const started = await startApp({
    path: '/billing',
    permissions,
    answer: (request) => override?.(request) ?? counterReads(request),
  });
  const scanBox = await screen.findByRole('combobox', { name: 'Scan barcode or search (F2)' }, { timeout: 5_000 });
  await waitFor(() => expect(scanBox).toHaveFocus());
  const sent = (method: string, path: string) =>
    started.service.received.filter((request) => request.method === method && pathOf(request) === path);
  return { ...started, user: userEvent.setup(), scanBox, sent };
}

async function chooseCustomer(user: ReturnType<typeof userEvent.setup>) {
  await user.type(screen.getByRole('combobox', { name: /^Customer \(F3\)/ }), 'asha');
  await user.click(await screen.findByRole('option', { name: /^Asha Medicals \(C-001\)/ }));
}

const quantities = () => screen.queryAllByLabelText(/^Qty, row \d+$/).map((input) => (input as HTMLInputElement).value);
const toastTexts = () => [...screen.queryAllByRole('alert'), ...screen.queryAllByRole('status')].map((toast) => toast.textContent);

describe('resolving the scan box', { timeout: 40_000 }, () => {
  it('adds one match at once, and a repeated scan raises the same line', async () => {
    const { user, scanBox, sent } = await openCounter({ override: priceAt('354.00') });
    expect(screen.getByText('Scan a product to start the bill.')).toBeInTheDocument();
    for (let scans = 1; scans <= 3; scans += 1) {
      await user.type(scanBox, '8901{Enter}');
      await waitFor(() => expect(quantities()).toEqual([String(scans)]));
      expect(scanBox).toHaveValue('');
      expect(scanBox).toHaveFocus();
    }
    expect(queryOf(sent('GET', '/products')[0]!).toString()).toBe('q=8901&status=ACTIVE&size=10');
    expect(await screen.findByText('₹354.00')).toBeInTheDocument();
    expect(within(screen.getByRole('row', { selected: true })).getByText('₹59.00')).toBeInTheDocument();
    // The preview carries no payments and is not delayed per keystroke.
    await waitFor(() => expect(sent('POST', '/sales-invoices/preview').at(-1)?.body).toMatchObject({ post: false, payments: [], items: [{ quantity: '3' }] }));
  });

  it('offers a choice when several products match, driven by the arrow keys', async () => {
    const { user, scanBox } = await openCounter({ override: priceAt('20.00') });
    await user.type(scanBox, 'tab{Enter}');
    const list = await screen.findByRole('listbox', { name: 'Matching products' });
    expect(within(list).getAllByRole('option').map((option) => option.getAttribute('aria-selected'))).toEqual(['true', 'false']);
    expect(within(list).getByText('MRP ₹20.00')).toBeInTheDocument();
    await user.keyboard('{ArrowDown}{ArrowDown}');
    expect(within(list).getByRole('option', { name: /Crocin 500 mg/ })).toHaveAttribute('aria-selected', 'true');
    await user.keyboard('{Enter}');
    await waitFor(() => expect(screen.getByLabelText('Pack, row 1')).toHaveDisplayValue('Box'));
    expect(screen.queryByRole('listbox')).not.toBeInTheDocument();
    expect(scanBox).toHaveValue('');

    // Escape closes the list and keeps the text; a second Escape empties the box.
    await user.type(scanBox, 'tab{Enter}');
    await screen.findByRole('listbox');
    await user.keyboard('{Escape}');
    expect(screen.queryByRole('listbox')).not.toBeInTheDocument();
    expect(scanBox).toHaveValue('tab');
    await user.keyboard('{Escape}');
    expect(scanBox).toHaveValue('');
  });

  it('beeps and says so when nothing matches or the search fails', async () => {
    const { user, scanBox, sent } = await openCounter();
    await user.type(scanBox, 'x{Enter}');
    expect(sent('GET', '/products')).toHaveLength(0);

    await user.type(scanBox, '{Backspace}zz99{Enter}');
    expect(await screen.findByText('No active product matches "zz99"')).toBeInTheDocument();
    expect(scanBox).toHaveValue('');
    expect(tones).toEqual([BEEP_HZ]);

    await user.type(scanBox, 'boom{Enter}');
    expect(await screen.findByText('Search is down')).toBeInTheDocument();
    expect(tones).toEqual([BEEP_HZ, BEEP_HZ]);
    expect(screen.getByText('Scan a product to start the bill.')).toBeInTheDocument();
  });

  it('changes and removes the target line from the empty scan box', async () => {
    const { user, scanBox } = await openCounter({ override: priceAt('40.00') });
    await user.type(scanBox, '8901{Enter}');
    await waitFor(() => expect(quantities()).toEqual(['1']));
    await user.type(scanBox, 'tab{Enter}');
    await screen.findByRole('listbox');
    await user.keyboard('{ArrowDown}{Enter}');
    await waitFor(() => expect(quantities()).toEqual(['1', '1']));

    await user.keyboard('++-+');
    expect(quantities()).toEqual(['1', '3']);
    await user.keyboard('{ArrowUp}=');
    expect(quantities()).toEqual(['2', '3']);
    await user.keyboard('---');
    expect(quantities()).toEqual(['1', '3']);
    await user.keyboard('{ArrowDown}{Delete}');
    expect(quantities()).toEqual(['1']);
    expect(screen.getByRole('row', { selected: true })).toHaveTextContent('Dolo 650');
    expect(scanBox).toHaveValue('');
  });
});

describe('the global keys', { timeout: 40_000 }, () => {
  it('are ignored while a dialog is open, except F1', async () => {
    const { user, scanBox, sent } = await openCounter({ override: priceAt('118.00') });
    await user.type(scanBox, '8901{Enter}');
    await waitFor(() => expect(screen.getByRole('button', { name: 'Post bill (F8)' })).toBeEnabled());

    await user.keyboard('{F1}');
    const help = await screen.findByRole('dialog', { name: 'Keyboard shortcuts' });
    expect(within(help).getByText('Post bill (and print)')).toBeInTheDocument();
    expect(within(help).getByText('F8 or Ctrl+Enter')).toBeInTheDocument();
    await user.keyboard('{F8}{Control>}{Enter}{/Control}{F6}{F9}');
    expect(screen.getByLabelText('Bill type (F6)')).toHaveValue('RETAIL');
    expect(toastTexts()).not.toContain('No bill printed yet on this screen');

    await user.keyboard('{F1}');
    expect(screen.queryByRole('dialog')).not.toBeInTheDocument();
    expect(scanBox).toHaveFocus();
    expect(sent('POST', '/sales-invoices')).toHaveLength(0);
  });

  it('move the focus, switch the bill type and refuse a reprint with nothing posted', async () => {
    const { user, scanBox } = await openCounter();
    await user.keyboard('{F4}');
    expect(screen.getByLabelText('Amount received (F4)')).toHaveFocus();
    await user.keyboard('{F3}');
    expect(screen.getByLabelText('Customer name (F3)')).toHaveFocus();

    await user.keyboard('{F6}');
    expect(scanBox).toHaveFocus();
    expect(screen.getByLabelText('Paid now (F4, rest on credit)')).toBeInTheDocument();
    await chooseCustomer(user);
    await user.keyboard('{F3}');
    expect(screen.getByLabelText(/^Customer \(F3\)/)).toHaveFocus();
    await user.keyboard('{F6}');
    await user.keyboard('{F6}');
    expect(screen.getByLabelText(/^Customer \(F3\)/)).toHaveValue('');

    await user.keyboard('{F9}');
    expect(await screen.findByText('No bill printed yet on this screen')).toBeInTheDocument();
  });

  it('F10 clears the bill once confirmed', async () => {
    const confirm = vi.spyOn(window, 'confirm').mockReturnValueOnce(false).mockReturnValueOnce(true);
    const { user, scanBox } = await openCounter({ override: priceAt('59.00') });
    await user.keyboard('{F10}');
    expect(confirm).not.toHaveBeenCalled();
    await user.type(scanBox, '8901{Enter}');
    await waitFor(() => expect(quantities()).toEqual(['1']));
    await user.keyboard('{F10}');
    expect(quantities()).toEqual(['1']);
    await user.keyboard('{F10}');
    expect(confirm).toHaveBeenCalledWith('Clear this bill?');
    expect(quantities()).toEqual([]);
    expect(scanBox).toHaveFocus();
  });
});

describe('posting a bill', { timeout: 40_000 }, () => {
  const posted = invoice('118.00', {
    id: 'i4',
    documentNo: 'CS-4',
    status: 'POSTED',
    invoiceType: 'RETAIL',
    customerName: 'Cash customer',
    payments: [{ receiptId: 'r1', receiptNo: 'RC-1', mode: 'CASH', referenceNo: null, receiptDate: '2026-03-05', amount: '118.00' }],
  });

  it('takes cash, shows the change, posts once and prints the bill on the counter paper', async () => {
    localStorage.setItem('cvl.workstation.print', JSON.stringify({ format: '', autoPrint: true }));
    const print = vi.fn();
    vi.spyOn(HTMLIFrameElement.prototype, 'contentWindow', 'get').mockReturnValue({ focus: () => undefined, print } as unknown as Window);
    const { user, scanBox, sent } = await openCounter({
      override: (request) => {
        const route = `${request.method} ${pathOf(request)}`;
        if (route === 'POST /sales-invoices') return { status: 201, body: posted };
        if (route === 'GET /sales-invoices/i4') return { status: 200, body: posted };
        return priceAt('118.00')(request);
      },
    });
    expect(await screen.findByRole('option', { name: 'Company default (Thermal 80 mm)' })).toBeInTheDocument();
    await user.type(scanBox, '8901{Enter}');
    await waitFor(() => expect(screen.getByRole('button', { name: 'Post bill (F8)' })).toBeEnabled());

    await user.keyboard('{F4}');
    await user.keyboard('100');
    expect(await screen.findByText('Short by ₹18.00')).toBeInTheDocument();
    expect(screen.getByRole('button', { name: 'Post bill (F8)' })).toBeDisabled();
    await user.keyboard('{F8}{Enter}');
    expect(sent('POST', '/sales-invoices')).toHaveLength(0);

    await user.clear(screen.getByLabelText('Amount received (F4)'));
    await user.type(screen.getByLabelText('Amount received (F4)'), '200');
    expect(screen.getByText('Change ₹82.00')).toBeInTheDocument();
    await user.keyboard('{Enter}');

    expect(await screen.findByText('Bill CS-4 posted · return ₹82.00')).toBeInTheDocument();
    await waitFor(() => expect(screen.getByText('Last bill CS-4 · ₹118.00')).toBeInTheDocument());
    const [create] = sent('POST', '/sales-invoices');
    expect(create?.headers['idempotency-key']).toMatch(/^[0-9a-f-]{36}$/);
    expect(create?.body).toMatchObject({
      invoiceType: 'RETAIL',
      post: true,
      customerName: null,
      items: [{ productId: 'p1', packingId: 'k-strip', quantity: '1', rate: null, freeQuantity: null, discountPct: null }],
      payments: [{ mode: 'CASH', amount: '118.00', referenceNo: null }],
    });
    expect(sent('GET', '/sales-invoices/i4')).toHaveLength(1);

    // The bill is cleared for the next customer and the posted one went to the printer.
    expect(quantities()).toEqual([]);
    expect(screen.getByLabelText('Amount received (F4)')).toHaveValue('');
    expect(scanBox).toHaveFocus();
    const printed = document.querySelector<HTMLIFrameElement>('iframe[aria-hidden="true"]');
    expect(printed?.srcdoc).toContain('Bill CS-4');
    expect(printed?.srcdoc).toContain('80mm');
    await waitFor(() => expect(print).toHaveBeenCalledTimes(1));

    // The next bill carries a new key.
    await user.type(scanBox, '8901{Enter}');
    await waitFor(() => expect(screen.getByRole('button', { name: 'Post bill (F8)' })).toBeEnabled());
    await user.keyboard('{Control>}{Enter}{/Control}');
    await waitFor(() => expect(sent('POST', '/sales-invoices')).toHaveLength(2));
    const keys = sent('POST', '/sales-invoices').map((request) => request.headers['idempotency-key']);
    expect(keys[1]).not.toBe(keys[0]);
    await waitFor(() => expect(print).toHaveBeenCalledTimes(2));
  });

  it('keeps the bill and its key after a failed post, and after a post whose bill cannot be read', async () => {
    let creates = 0;
    let reads = 0;
    const { user, scanBox, sent } = await openCounter({
      permissions: [...EVERYTHING],
      override: (request) => {
        const route = `${request.method} ${pathOf(request)}`;
        if (route === 'POST /sales-invoices') {
          creates += 1;
          return creates === 1 ? { status: 409, body: { detail: 'Only 0 strips of Dolo 650 in stock' } } : { status: 201, body: posted };
        }
        if (route === 'GET /sales-invoices/i4') {
          reads += 1;
          return reads === 1 ? { status: 503, body: { detail: 'Service is restarting' } } : { status: 200, body: posted };
        }
        return priceAt('1200.00')(request);
      },
    });
    await user.keyboard('{F6}');
    await chooseCustomer(user);
    await user.type(scanBox, '8901{Enter}');
    // An added product takes the focus back to the scan box; typing the amount before it lands
    // would lose keys to the scan box.
    await waitFor(() => expect(quantities()).toEqual(['1']));
    await user.type(screen.getByLabelText('Paid now (F4, rest on credit)'), '500');
    const post = screen.getByRole('button', { name: 'Post bill (F8)' });
    await waitFor(() => expect(post).toBeEnabled());

    await user.keyboard('{F8}');
    expect(await screen.findByText('Only 0 strips of Dolo 650 in stock')).toBeInTheDocument();
    expect(tones).toEqual([BEEP_HZ]);
    await waitFor(() => expect(post).toBeEnabled());
    await user.keyboard('{F8}');
    // Caught as it appears, not after the error that follows: a success toast lasts only 3.5 s.
    expect(await screen.findByText('Bill CS-4 posted')).toBeInTheDocument();
    expect(await screen.findByText('Service is restarting')).toBeInTheDocument();
    expect(tones).toEqual([BEEP_HZ, BEEP_HZ]);
    expect(quantities()).toEqual(['1']);
    expect(screen.getByLabelText('Paid now (F4, rest on credit)')).toHaveValue('500');

    await waitFor(() => expect(post).toBeEnabled());
    await user.click(post);
    await waitFor(() => expect(quantities()).toEqual([]));
    const creates_ = sent('POST', '/sales-invoices');
    expect(creates_).toHaveLength(3);
    expect(new Set(creates_.map((request) => request.headers['idempotency-key'])).size).toBe(1);
    expect(creates_[0]?.body).toMatchObject({
      invoiceType: 'WHOLESALE',
      customerId: 'c1',
      payments: [{ mode: 'CASH', amount: '500.00', referenceNo: null }],
    });

    // "Last bill (F9)" and F9 both send the last bill to the counter's printer again, and the
    // cursor goes back to the scan box.
    const print = vi.fn();
    vi.spyOn(HTMLIFrameElement.prototype, 'contentWindow', 'get').mockReturnValue({ focus: () => undefined, print } as unknown as Window);
    await user.click(screen.getByRole('button', { name: 'Last bill (F9)' }));
    await waitFor(() => expect(print).toHaveBeenCalledTimes(1));
    await waitFor(() => expect(scanBox).toHaveFocus());
    await user.keyboard('{F9}');
    await waitFor(() => expect(print).toHaveBeenCalledTimes(2));
    expect(document.querySelector<HTMLIFrameElement>('iframe[aria-hidden="true"]')?.srcdoc).toContain('CS-4');
  });

  it('marks a quantity that is not above zero at once, and puts the service field messages beside their fields', async () => {
    const { user, scanBox } = await openCounter({
      override: (request) =>
        request.method === 'POST' && pathOf(request) === '/sales-invoices'
          ? { status: 422, body: { detail: 'Some fields need correcting.', errors: { customerPhone: 'Use 10 digits', notes: 'Too long' } } }
          : priceAt('59.00')(request),
    });
    await user.type(scanBox, '8901{Enter}');
    await waitFor(() => expect(quantities()).toEqual(['1']));
    const total = screen.getByRole('region', { name: 'Total' });
    await waitFor(() => expect(total).toHaveTextContent('₹59.00'));
    for (const typed of ['0', '-2']) {
      await user.clear(screen.getByLabelText('Qty, row 1'));
      await user.type(screen.getByLabelText('Qty, row 1'), typed);
      expect(screen.getByLabelText('Qty, row 1')).toHaveAccessibleDescription('Must be more than 0');
      expect(total).toHaveTextContent('—');
      expect(total).not.toHaveTextContent('₹0.00');
    }
    await user.clear(screen.getByLabelText('Qty, row 1'));
    await user.type(screen.getByLabelText('Qty, row 1'), '1');
    await user.type(screen.getByLabelText('Phone'), '12');
    const post = screen.getByRole('button', { name: 'Post bill (F8)' });
    await waitFor(() => expect(post).toBeEnabled());
    await user.click(post);
    await waitFor(() => expect(screen.getByLabelText('Phone')).toHaveAccessibleDescription('Use 10 digits'));
    expect(screen.getByText('Too long')).toBeInTheDocument();
    expect(screen.queryByText('Some fields need correcting.')).not.toBeInTheDocument();
    // Correcting the field takes its message away.
    await user.type(screen.getByLabelText('Phone'), '3');
    expect(screen.getByLabelText('Phone')).not.toHaveAccessibleDescription('Use 10 digits');
  });

  it('leaves posting to users with posting rights', async () => {
    const { user, scanBox } = await openCounter({ permissions: ['SALES_CREATE'], override: priceAt('59.00') });
    await user.type(scanBox, '8901{Enter}');
    await waitFor(() => expect(quantities()).toEqual(['1']));
    expect(screen.getByText('You need posting rights to complete bills.')).toBeInTheDocument();
    expect(screen.queryByRole('button', { name: 'Post bill (F8)' })).not.toBeInTheDocument();
  });
});
