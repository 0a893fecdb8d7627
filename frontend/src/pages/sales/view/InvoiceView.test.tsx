import { configure, screen, waitFor, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { startApp, stopApp } from '../../../test/startApp';
import type { Answer, ReceivedRequest } from '../../../test/loopbackService';
import { answerReads, invoice, invoiceLine, pathOf } from '../testFixtures';
import type { SalesInvoice } from '../types';
import type { WhatsappMessage } from './whatsapp';

afterEach(async () => {
  vi.useRealTimers();
  vi.restoreAllMocks();
  await stopApp();
});
configure({ asyncUtilTimeout: 3_000 });

const EVERYTHING = ['SALES_VIEW', 'SALES_CREATE', 'SALES_POST', 'SALES_RETURN', 'SALES_CANCEL', 'RECEIPT_CREATE'];
type Override = (request: ReceivedRequest) => Answer | undefined;

function postedInvoice(extra: Partial<SalesInvoice> = {}): SalesInvoice {
  return invoice('1000.00', {
    documentNo: 'INV-9',
    status: 'POSTED',
    paymentStatus: 'PARTIAL',
    customerPhone: '9876543210',
    customerGstin: '29ABCDE1234F1Z5',
    dueDate: '2026-04-04',
    amountPaid: '400.00',
    amountCredited: '100.00',
    outstanding: '500.00',
    items: [
      // 10 strips of 10 sold with 2 free, all back; 3 strips of 5, one back.
      invoiceLine({ id: 'l1', productName: 'Dolo 650', batchNo: 'DL101', quantity: '10', baseQuantity: '100', freeBaseQuantity: '20', returnedBaseQuantity: '120' }),
      invoiceLine({ id: 'l2', productName: 'Azee 500', batchNo: 'AZ7', quantity: '3', baseQuantity: '15', freeBaseQuantity: '0', returnedBaseQuantity: '5' }),
    ],
    payments: [{ receiptId: 'r1', receiptNo: 'RC-3', mode: 'UPI', referenceNo: 'UTR991', receiptDate: '2026-03-06', amount: '400.00' }],
    returns: [{ id: 's1', documentNo: 'SR-1', creditNoteNo: 'CN-1', returnDate: '2026-03-07', totalAmount: '100.00' }],
    ...extra,
  });
}

const OUTSTANDING = {
  balance: '1600.00',
  creditLimit: '5000.00',
  creditDays: 30,
  creditAvailable: '3400.00',
  unallocatedReceipts: '0.00',
  invoices: [
    { id: 'i8', documentNo: 'INV-8', invoiceDate: '2026-02-01', dueDate: '2026-03-03', daysOverdue: 12, totalAmount: '600.00', outstanding: '600.00' },
    { id: 'i9', documentNo: 'INV-9', invoiceDate: '2026-03-05', dueDate: '2026-04-04', daysOverdue: 0, totalAmount: '1000.00', outstanding: '500.00' },
  ],
};

/** The invoice view of `bill`, with the reads it makes answered; `override` answers first. */
async function openView(bill: SalesInvoice, { permissions = EVERYTHING, override }: { permissions?: string[]; override?: Override } = {}) {
  let current = bill;
  const started = await startApp({
    path: `/sales/invoices/${bill.id}`,
    permissions,
    answer: (request) => {
      const overridden = override?.(request);
      if (overridden) return overridden;
      const route = `${request.method} ${pathOf(request)}`;
      if (route === `GET /sales-invoices/${bill.id}`) return { status: 200, body: current };
      if (route === `GET /sales-invoices/${bill.id}/whatsapp`) return { status: 200, body: [] };
      if (route === 'GET /customers/c1/outstanding') return { status: 200, body: OUTSTANDING };
      return answerReads(request);
    },
  });
  await screen.findByRole('heading', { level: 1, name: bill.documentNo ?? '' }, { timeout: 5_000 });
  const sent = (method: string, path: string) =>
    started.service.received.filter((request) => request.method === method && pathOf(request) === path);
  return {
    ...started,
    user: userEvent.setup(),
    sent,
    /** Makes later reads of the invoice answer `next`. */
    replace: (next: SalesInvoice) => {
      current = next;
    },
  };
}

const dialog = () => screen.getByRole('dialog');
const reads = (sent: (method: string, path: string) => ReceivedRequest[]) => sent('GET', '/sales-invoices/i9').length;

describe('the invoice view', { timeout: 20_000 }, () => {
  it('shows the posted invoice with its summary, returned quantities, payments and returns', async () => {
    await openView(postedInvoice());
    expect(screen.getByText('Wholesale · Asha Medicals · 05/03/2026 · due 04/04/2026')).toBeInTheDocument();
    expect(screen.getByText('POSTED')).toBeInTheDocument();
    expect(screen.getByText('PARTIAL')).toBeInTheDocument();
    for (const name of ['Print', 'PDF', 'Receive payment', 'Sales return', 'Cancel invoice', 'New bill'])
      expect(screen.getByRole('button', { name })).toBeInTheDocument();

    expect(screen.getByText('GSTIN 29ABCDE1234F1Z5')).toBeInTheDocument();
    expect(screen.getByText('9876543210')).toBeInTheDocument();
    expect(screen.getByText('Karnataka (29) · intra-state')).toBeInTheDocument();
    expect(screen.getByText('MAIN')).toBeInTheDocument();
    expect(screen.getByText('₹500.00')).toHaveClass('font-semibold');
    expect(screen.getByRole('columnheader', { name: 'Returned' })).toBeInTheDocument();
    expect(screen.getByText('12 / 12 Strip')).toBeInTheDocument();
    expect(screen.getByText('120 / 120 base units')).toBeInTheDocument();
    expect(screen.getByText('RC-3 · UPI · UTR991 · 06/03/2026')).toBeInTheDocument();
    expect(screen.getByText('SR-1 · CN-1 · 07/03/2026')).toBeInTheDocument();
    expect(await screen.findByText('Not sent on WhatsApp.')).toBeInTheDocument();
  });

  it('shows a cancelled invoice with its reason and nothing left to do but print', async () => {
    await openView(postedInvoice({ status: 'CANCELLED', cancelReason: 'Billed to the wrong party', payments: [], returns: [] }));
    expect(
      screen.getByText('Cancelled: Billed to the wrong party. Stock was returned and the customer balance reversed.'),
    ).toBeInTheDocument();
    expect(screen.queryByText('PARTIAL')).not.toBeInTheDocument();
    for (const name of ['Receive payment', 'Sales return', 'Cancel invoice'])
      expect(screen.queryByRole('button', { name })).not.toBeInTheDocument();
    expect(screen.getByRole('button', { name: 'Print' })).toBeInTheDocument();
    expect(screen.queryByRole('heading', { name: 'Payments' })).not.toBeInTheDocument();
    expect(await screen.findByText('Not sent on WhatsApp.')).toBeInTheDocument();
    expect(screen.queryByRole('button', { name: 'Send via WhatsApp' })).not.toBeInTheDocument();
  });

  it('goes to a new bill of the same kind', async () => {
    const { user } = await openView(postedInvoice({ invoiceType: 'RETAIL', customerId: null, customerName: 'Cash customer' }));
    expect(screen.queryByRole('button', { name: 'Receive payment' })).not.toBeInTheDocument();
    await user.click(screen.getByRole('button', { name: 'New bill' }));
    await waitFor(() => expect(window.location.pathname).toBe('/sales/pos'));
  });
});

describe('receiving a payment against the invoice', { timeout: 20_000 }, () => {
  it('starts with the amount due allocated to this invoice, refuses allocations above the amount and records the receipt', async () => {
    const { user, sent } = await openView(postedInvoice({ outstanding: '250.5' }), {
      override: (request) =>
        request.method === 'POST' && pathOf(request) === '/receipts' ? { status: 201, body: { id: 'r2', documentNo: 'RC-4' } } : undefined,
    });
    await user.click(screen.getByRole('button', { name: 'Receive payment' }));
    const form = within(dialog());
    expect(form.getByLabelText(/^Customer/)).toBeDisabled();
    await waitFor(() => expect(form.getByLabelText(/^Customer/)).toHaveDisplayValue('Asha Medicals (C-001)'));
    expect(form.getByLabelText(/^Amount/)).toHaveValue('250.50');
    const mine = await form.findByLabelText('Allocate to INV-9');
    expect(mine).toHaveValue('250.50');
    expect(form.getByText('Balance ₹1,600.00. Leave allocations blank to settle the oldest invoices first.')).toBeInTheDocument();
    expect(form.getByText('12 d')).toHaveClass('text-red-600');

    // A part payment: the allocation follows the amount, never past what the invoice owes.
    const amount = form.getByLabelText(/^Amount/);
    for (const [typed, allocated] of [['100', '100'], ['900', '250.50'], ['', ''], ['250.5', '250.5']] as const) {
      await user.clear(amount);
      if (typed !== '') await user.type(amount, typed);
      expect(mine).toHaveValue(allocated);
    }
    await user.clear(mine);
    await user.type(mine, '500.01');
    expect(mine).toHaveAccessibleDescription('Must be at most ₹500.00');
    await user.clear(mine);
    await user.type(mine, '250.50');
    await user.clear(amount);
    await user.type(amount, '250.50');
    // Set by hand, the allocation no longer follows.
    expect(mine).toHaveValue('250.50');

    await user.type(form.getByLabelText('Allocate to INV-8'), '0.01');
    expect(form.getByText('Allocations (₹250.51) exceed the amount received.')).toBeInTheDocument();
    expect(form.getByRole('button', { name: 'Save receipt' })).toBeDisabled();

    await user.clear(form.getByLabelText('Allocate to INV-8'));
    await user.type(form.getByLabelText('Reference'), ' UTR5 ');
    await user.click(form.getByRole('button', { name: 'Save receipt' }));
    expect(await screen.findByText('Receipt recorded')).toBeInTheDocument();
    await waitFor(() => expect(screen.queryByRole('dialog')).not.toBeInTheDocument());
    expect(sent('POST', '/receipts')[0]?.body).toEqual({
      customerId: 'c1',
      mode: 'CASH',
      amount: '250.50',
      referenceNo: 'UTR5',
      allocations: [{ salesInvoiceId: 'i9', amount: '250.50' }],
    });
    await waitFor(() => expect(reads(sent)).toBe(2));
  });

  it("keeps the dialog and shows the service's refusal", async () => {
    const { user } = await openView(postedInvoice(), {
      override: (request) =>
        request.method === 'POST' && pathOf(request) === '/receipts' ? { status: 422, body: { detail: 'Cheque receipts need a reference' } } : undefined,
    });
    await user.click(screen.getByRole('button', { name: 'Receive payment' }));
    await within(dialog()).findByLabelText('Allocate to INV-9');
    await user.click(within(dialog()).getByRole('button', { name: 'Save receipt' }));
    expect(await within(dialog()).findByText('Cheque receipts need a reference')).toBeInTheDocument();
    expect(within(dialog()).getByLabelText(/^Amount/)).toHaveValue('500.00');
  });
});

describe('recording a sales return', { timeout: 20_000 }, () => {
  it.each([
    {
      buyer: 'an account customer',
      bill: postedInvoice(),
      options: ['Adjust against customer balance', 'Refund remainder by CASH'],
      hint: 'Credit first settles what is still due on this invoice',
      refundMode: null,
    },
    {
      buyer: 'a walk-in buyer',
      bill: postedInvoice({ invoiceType: 'RETAIL', customerId: null, customerName: 'Cash customer' }),
      options: ['Refund remainder by CASH', 'Refund remainder by UPI'],
      hint: 'Walk-in returns are refunded',
      refundMode: 'CASH',
    },
  ])('for $buyer offers the returnable packs, the credit, the refusal in the dialog, and sends the return', async ({ bill, options, hint, refundMode }) => {
    let refusals = 0;
    const { user, sent } = await openView(bill, {
      override: (request) =>
        request.method === 'POST' && pathOf(request) === '/sales-returns'
          ? refusals++ === 0
            ? { status: 409, body: { detail: 'The books are closed for 2026-03-31' } }
            : { status: 201, body: { id: 's2' } }
          : undefined,
    });
    await user.click(screen.getByRole('button', { name: 'Sales return' }));
    const form = within(dialog());
    expect(form.getByRole('heading', { name: 'Sales return against INV-9' })).toBeInTheDocument();
    // 10 sold + 2 free − 12 returned: nothing left to return.
    expect(form.getByLabelText('Returnable, row 1')).toHaveTextContent('0 Strip0 base units');
    for (const input of ['Return qty, row 1', 'Resaleable, row 1', 'Inspection note, row 1'])
      expect(form.getByLabelText(input)).toBeDisabled();
    expect(form.getByLabelText('Returnable, row 2')).toHaveTextContent('2 Strip10 base units');

    const refund = form.getByLabelText('Refund');
    expect(within(refund).getAllByRole('option').map((option) => option.textContent).slice(0, 2)).toEqual(options);
    expect(within(refund).getAllByRole('option')).toHaveLength(options[0] === 'Adjust against customer balance' ? 6 : 5);
    expect(form.getByText(hint)).toBeInTheDocument();

    const record = form.getByRole('button', { name: 'Record return' });
    const qty = form.getByLabelText('Return qty, row 2');
    for (const [typed, problem] of [['3', 'Must be at most 2 Strip'], ['-1', 'Must be more than 0']] as const) {
      await user.clear(qty);
      await user.type(qty, typed);
      expect(qty).toHaveAccessibleDescription(problem);
    }
    await user.clear(qty);
    await user.type(qty, '2');
    expect(qty).not.toHaveAccessibleDescription();
    // ₹118.00 for 15 tablets, 5 back before: these 10 are ₹78.67, a note of its own ₹79.00.
    expect(form.getByText('Credit about ₹79.00')).toBeInTheDocument();
    expect(record).toBeDisabled();
    await user.type(form.getByPlaceholderText('Near expiry, damaged, wrong item…'), '  Damaged strip ');
    await user.click(form.getByLabelText('Resaleable, row 2'));
    await user.click(record);
    expect(await form.findByText('The books are closed for 31/03/2026')).toBeInTheDocument();
    await user.click(record);
    expect(await screen.findByText('Sales return and credit note recorded')).toBeInTheDocument();
    expect(sent('POST', '/sales-returns')[0]?.body).toEqual({
      salesInvoiceId: 'i9',
      reason: 'Damaged strip',
      refundMode,
      items: [{ salesInvoiceItemId: 'l2', baseQuantity: '10', resaleable: true, inspectionNote: null }],
    });
    await waitFor(() => expect(reads(sent)).toBe(2));
  });
});

describe('cancelling the invoice', { timeout: 20_000 }, () => {
  it('needs a reason, sends it trimmed and shows the cancelled invoice', async () => {
    const { user, sent, replace } = await openView(postedInvoice({ payments: [], returns: [] }), {
      override: (request) =>
        request.method === 'POST' && pathOf(request) === '/sales-invoices/i9/cancel' ? { status: 200, body: {} } : undefined,
    });
    await user.click(screen.getByRole('button', { name: 'Cancel invoice' }));
    const form = within(dialog());
    expect(form.getByRole('heading', { name: 'Cancel INV-9?' })).toBeInTheDocument();
    const confirm = form.getByRole('button', { name: 'Cancel invoice' });
    expect(confirm).toBeDisabled();
    await user.type(form.getByLabelText(/^Reason/), '   ');
    expect(confirm).toBeDisabled();
    await user.type(form.getByLabelText(/^Reason/), 'Wrong party ');
    replace(postedInvoice({ status: 'CANCELLED', cancelReason: 'Wrong party', payments: [], returns: [] }));
    await user.click(confirm);
    expect(await screen.findByText('Invoice cancelled')).toBeInTheDocument();
    expect(sent('POST', '/sales-invoices/i9/cancel')[0]?.body).toEqual({ reason: 'Wrong party' });
    expect(await screen.findByText(/^Cancelled: Wrong party\./)).toBeInTheDocument();
    expect(screen.queryByRole('dialog')).not.toBeInTheDocument();
  });

  it("keeps the invoice and shows the service's refusal", async () => {
    const { user } = await openView(postedInvoice(), {
      override: (request) =>
        request.method === 'POST' && pathOf(request) === '/sales-invoices/i9/cancel'
          ? { status: 409, body: { detail: 'An invoice with payments or returns cannot be cancelled' } }
          : undefined,
    });
    await user.click(screen.getByRole('button', { name: 'Cancel invoice' }));
    await user.type(within(dialog()).getByLabelText(/^Reason/), 'Duplicate');
    await user.click(within(dialog()).getByRole('button', { name: 'Cancel invoice' }));
    expect(await screen.findByText('An invoice with payments or returns cannot be cancelled')).toBeInTheDocument();
    expect(dialog()).toBeInTheDocument();
    expect(screen.getByText('POSTED')).toBeInTheDocument();
  });
});

describe('the PDF button', { timeout: 20_000 }, () => {
  it('opens the window within the click and closes it when the PDF cannot be had', async () => {
    const opened = { location: { href: '' }, close: vi.fn() };
    const { user } = await openView(postedInvoice(), {
      override: (request) =>
        pathOf(request) === '/sales-invoices/i9/pdf' ? { status: 503, body: { detail: 'PDF renderer is busy' }, delay: 100 } : undefined,
    });
    const open = vi.spyOn(window, 'open').mockReturnValue(opened as unknown as Window);
    await user.click(screen.getByRole('button', { name: 'PDF' }));
    expect(open).toHaveBeenCalledTimes(1);
    expect(opened.close).not.toHaveBeenCalled();
    expect(await screen.findByText('PDF renderer is busy')).toBeInTheDocument();
    expect(opened.close).toHaveBeenCalled();
  });
});

describe('the print dialog', { timeout: 20_000 }, () => {
  it("starts on the counter's paper, previews the paper chosen and does not remember it", async () => {
    const { user } = await openView(postedInvoice());
    localStorage.setItem('cvl.workstation.print', JSON.stringify({ format: 'THERMAL_58', autoPrint: false }));
    await user.click(screen.getByRole('button', { name: 'Print' }));
    const form = within(dialog());
    expect(form.getByRole('heading', { name: 'Print INV-9' })).toBeInTheDocument();
    const paper = form.getByLabelText('Paper');
    const preview = form.getByTitle('Print preview');
    expect(paper).toHaveDisplayValue('Thermal 58 mm');
    expect(preview).toHaveStyle({ width: '58mm' });
    expect(preview).toHaveAttribute('sandbox', 'allow-same-origin');
    expect(preview.getAttribute('srcdoc')).toContain('Bill INV-9');

    await user.selectOptions(paper, 'A4');
    expect(preview).toHaveStyle({ width: '210mm' });
    expect(preview.getAttribute('srcdoc')).toContain('No. <b>INV-9</b>');
    expect(localStorage.getItem('cvl.workstation.print')).toBe(JSON.stringify({ format: 'THERMAL_58', autoPrint: false }));
    // The footer's "Close", after the title bar's.
    await user.click(form.getAllByRole('button', { name: 'Close' }).at(-1)!);
    expect(screen.queryByRole('dialog')).not.toBeInTheDocument();
  });
});

const message = (status: string, extra: Partial<WhatsappMessage> = {}): WhatsappMessage => ({
  id: `m-${status}`,
  status,
  source: 'AUTO',
  recipient: '919876543210',
  updatedAt: '2026-03-05T10:04:00Z',
  lastError: null,
  ...extra,
});

/** Real time passing while only the intervals are fake, for network answers to arrive. */
const settle = (ms = 300) => new Promise((resolve) => setTimeout(resolve, ms));
// The testing library's own waiting polls on an interval, which is fake here.
async function until(done: () => boolean) {
  for (let waited = 0; !done(); waited += 50) {
    if (waited > 3_000) throw new Error('timed out');
    await settle(50);
  }
}

describe('the WhatsApp panel', { timeout: 20_000 }, () => {
  it('polls every 5 seconds while the message is in progress and stops once it is delivered', async () => {
    vi.useFakeTimers({ toFake: ['setInterval', 'clearInterval'] });
    let answers = [[message('SENT')], [message('SENT')], [message('DELIVERED')]];
    const { sent } = await openView(postedInvoice(), {
      override: (request) => {
        if (request.method !== 'GET' || pathOf(request) !== '/sales-invoices/i9/whatsapp') return undefined;
        const [next, ...rest] = answers;
        if (rest.length > 0) answers = rest;
        return { status: 200, body: next };
      },
    });
    const polls = () => sent('GET', '/sales-invoices/i9/whatsapp').length;
    expect(await screen.findByText(/^Sent · automatic · \+919876543210 · /)).toBeInTheDocument();
    expect(screen.queryByRole('button', { name: /WhatsApp/ })).not.toBeInTheDocument();
    expect(polls()).toBe(1);

    vi.advanceTimersByTime(4_999);
    await settle();
    expect(polls()).toBe(1);
    vi.advanceTimersByTime(1);
    await until(() => polls() === 2);
    vi.advanceTimersByTime(5_000);
    expect(await screen.findByText(/^Delivered · automatic/)).toBeInTheDocument();
    expect(polls()).toBe(3);

    vi.advanceTimersByTime(15_000);
    await settle();
    expect(polls()).toBe(3);
    expect(screen.queryByRole('button', { name: /WhatsApp/ })).not.toBeInTheDocument();
  });

  it.each([
    { phone: '9876543210', shown: '9876543210' },
    { phone: null, shown: "the customer's mobile number" },
  ])('sends the invoice to $shown with the consent given', async ({ phone, shown }) => {
    const { user, sent } = await openView(postedInvoice({ customerPhone: phone }), {
      override: (request) =>
        request.method === 'POST' && pathOf(request) === '/sales-invoices/i9/whatsapp' ? { status: 202, body: {} } : undefined,
    });
    await user.click(await screen.findByRole('button', { name: 'Send via WhatsApp' }));
    const form = within(dialog());
    expect(form.getByRole('heading', { name: 'Send invoice on WhatsApp' })).toBeInTheDocument();
    expect(form.getByText(`The official PDF of INV-9 goes to ${shown} through your company's WhatsApp Business number.`)).toBeInTheDocument();
    await user.click(form.getByLabelText(/^The customer has agreed to receive this invoice on WhatsApp/));
    await user.click(form.getByRole('button', { name: 'Send' }));
    expect(await screen.findByText('Invoice queued for WhatsApp')).toBeInTheDocument();
    expect(sent('POST', '/sales-invoices/i9/whatsapp')[0]?.body).toEqual({ resend: false, consentConfirmed: true });
    await waitFor(() => expect(sent('GET', '/sales-invoices/i9/whatsapp')).toHaveLength(2));
  });

  it('offers a resend after an unconfirmed attempt, with the warning, and reports a refusal', async () => {
    const { user, sent } = await openView(postedInvoice(), {
      override: (request) => {
        if (pathOf(request) !== '/sales-invoices/i9/whatsapp') return undefined;
        if (request.method === 'POST') return { status: 409, body: { detail: 'WhatsApp is not set up for this company' } };
        return { status: 200, body: [message('UNCERTAIN', { source: 'MANUAL', lastError: 'No delivery report' }), message('FAILED')] };
      },
    });
    expect(await screen.findByText(/^Not confirmed · manual · \+919876543210/)).toBeInTheDocument();
    expect(screen.getByText('No delivery report')).toHaveClass('text-red-600');
    await user.click(screen.getByRole('button', { name: 'Resend on WhatsApp' }));
    const form = within(dialog());
    expect(form.getByRole('heading', { name: 'Resend invoice on WhatsApp' })).toBeInTheDocument();
    expect(form.getByText('The last attempt may have reached the customer. Check with them first so they do not get it twice.')).toBeInTheDocument();
    await user.click(form.getByRole('button', { name: 'Resend' }));
    expect(await screen.findByText('WhatsApp is not set up for this company')).toBeInTheDocument();
    expect(sent('POST', '/sales-invoices/i9/whatsapp')[0]?.body).toEqual({ resend: true, consentConfirmed: false });
    expect(dialog()).toBeInTheDocument();
  });
});
