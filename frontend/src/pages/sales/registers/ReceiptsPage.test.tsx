import { configure, screen, waitFor, within } from '@testing-library/react';
import { describe, expect, it } from 'vitest';
import { pathOf, queryOf } from '../testFixtures';
import { OUTSTANDING, RECEIPTS, RECEIPT_DETAIL, openRegister, paged, type Override, JANUARY_2027, onFourthOfJanuary2027 } from './testFixtures';
import type { Receipt } from './types';

onFourthOfJanuary2027();
const JANUARY = `from=${JANUARY_2027.from}&to=${JANUARY_2027.to}`;
configure({ asyncUtilTimeout: 3_000 });

const VIEW_AND_RECORD = ['PAYMENT_VIEW', 'RECEIPT_CREATE'];
const row = (number: string) => screen.getByRole('cell', { name: number }).closest('tr')!;
const dialog = () => within(screen.getByRole('dialog'));

async function openReceipts(permissions = VIEW_AND_RECORD, override?: Override) {
  const opened = await openRegister('/sales/receipts', permissions, override);
  await screen.findByRole('cell', { name: 'RC-1' }, { timeout: 5_000 });
  return opened;
}

describe('the receipts register', { timeout: 20_000 }, () => {
  it('lists receipts with the payer, the reference and what is left unallocated, filtered by customer', async () => {
    const { user, sent } = await openReceipts(VIEW_AND_RECORD, (request) =>
      pathOf(request) === '/receipts' && queryOf(request).get('customerId') === 'c1'
        ? { status: 200, body: paged([RECEIPTS[0]], Number(queryOf(request).get('page') ?? 0), 2, 21) }
        : undefined,
    );
    const advance = within(row('RC-1'));
    expect(advance.getByText('Asha Medicals')).toBeInTheDocument();
    expect(advance.getByText('UPI · UTR991')).toBeInTheDocument();
    expect(advance.getAllByRole('cell').map((cell) => cell.textContent)).toEqual([
      'RC-1', '06/03/2026', 'Asha Medicals', 'UPI · UTR991', '₹1,000.00', '₹400.00',
    ]);
    expect(within(row('RC-2')).getAllByRole('cell').map((cell) => cell.textContent)).toEqual([
      'RC-2', '07/03/2026', 'Walk-in', 'CASH', '₹250.00', '—',
    ]);
    // The whole register is asked for without any filter.
    expect(sent('GET', '/receipts')[0]?.path).toBe(`/receipts?${JANUARY}`);
    expect(screen.queryByRole('navigation', { name: 'Pages' })).not.toBeInTheDocument();

    const customer = screen.getByLabelText('Customer');
    await waitFor(() => expect(within(customer).getByRole('option', { name: 'Asha Medicals' })).toBeInTheDocument());
    expect(within(customer).getAllByRole('option')[0]).toHaveTextContent('All customers');
    await user.selectOptions(customer, 'c1');
    await waitFor(() => expect(screen.queryByRole('cell', { name: 'RC-2' })).not.toBeInTheDocument());
    expect(sent('GET', '/receipts').at(-1)?.path).toBe(`/receipts?customerId=c1&${JANUARY}`);
    await waitFor(() => expect(screen.getByLabelText('Active filters')).toHaveTextContent('Showing 01/01/2027 – 31/01/2027 · Asha Medicals'));
    // The service pages long lists; every receipt stays reachable.
    await user.click(screen.getByRole('button', { name: 'Next page' }));
    await waitFor(() => expect(sent('GET', '/receipts').at(-1)?.path).toBe(`/receipts?customerId=c1&${JANUARY}&page=1`));
  });

  it('shows a receipt and allocates its advance to the oldest invoices', async () => {
    let detail: Receipt = RECEIPT_DETAIL;
    const { user, sent } = await openReceipts(VIEW_AND_RECORD, (request) => {
      if (request.method === 'POST' && pathOf(request) === '/receipts/r1/allocate') {
        detail = {
          ...RECEIPT_DETAIL,
          allocatedAmount: '1000.00',
          allocations: [...RECEIPT_DETAIL.allocations!, { salesInvoiceId: 'i9', invoiceNo: 'INV-9', invoiceDate: '2026-03-05', amount: '400.00' }],
        };
        return { status: 200, body: detail };
      }
      return request.method === 'GET' && pathOf(request) === '/receipts/r1' ? { status: 200, body: detail } : undefined;
    });
    await user.click(screen.getByRole('cell', { name: 'RC-1' }));
    expect(await screen.findByRole('heading', { name: 'RC-1' })).toBeInTheDocument();
    expect(dialog().getByText('Asha Medicals · UPI · UTR991 · 06/03/2026 · ₹1,000.00')).toBeInTheDocument();
    expect(dialog().getByText('INV-8 · 01/02/2026')).toBeInTheDocument();
    expect(dialog().getByText('₹400.00 is held as an advance.')).toHaveClass('text-amber-700');
    const listReads = sent('GET', '/receipts').length;

    await user.click(dialog().getByRole('button', { name: 'Allocate to oldest invoices' }));
    expect(await screen.findByText('Receipt allocated')).toBeInTheDocument();
    expect(sent('POST', '/receipts/r1/allocate')[0]?.body).toBeUndefined();
    // The detail and the register read again, now without an advance.
    expect(await dialog().findByText('INV-9 · 05/03/2026')).toBeInTheDocument();
    expect(dialog().queryByText(/held as an advance/)).not.toBeInTheDocument();
    expect(dialog().queryByRole('button', { name: 'Allocate to oldest invoices' })).not.toBeInTheDocument();
    await waitFor(() => expect(sent('GET', '/receipts').length).toBeGreaterThan(listReads));
  });

  it.each([
    { name: 'a walk-in advance', receipt: { ...RECEIPT_DETAIL, customerId: null, customerName: null }, codes: VIEW_AND_RECORD, line: 'Walk-in · UPI · UTR991' },
    { name: 'a viewer', receipt: RECEIPT_DETAIL, codes: ['PAYMENT_VIEW'], line: 'Asha Medicals · UPI · UTR991' },
    { name: 'no advance left', receipt: { ...RECEIPT_DETAIL, allocatedAmount: '1000.00', referenceNo: null }, codes: VIEW_AND_RECORD, line: 'Asha Medicals · UPI · 06/03' },
  ])('offers no allocation for $name', async ({ receipt, codes, line }) => {
    const { user } = await openReceipts(codes, (request) =>
      request.method === 'GET' && pathOf(request) === '/receipts/r1' ? { status: 200, body: receipt } : undefined,
    );
    await user.click(screen.getByRole('cell', { name: 'RC-1' }));
    expect(await dialog().findByText(new RegExp(`^${line}`))).toBeInTheDocument();
    expect(dialog().queryByRole('button', { name: 'Allocate to oldest invoices' })).not.toBeInTheDocument();
  });

  it('says when a receipt settles no invoice, and shows a receipt it cannot read', async () => {
    const { user } = await openReceipts(VIEW_AND_RECORD, (request) => {
      if (request.method !== 'GET') return undefined;
      if (pathOf(request) === '/receipts/r1') return { status: 200, body: { ...RECEIPT_DETAIL, allocatedAmount: '0.00', allocations: [] } };
      if (pathOf(request) === '/receipts/r2') return { status: 404, body: { detail: 'No such receipt' } };
      return undefined;
    });
    await user.click(screen.getByRole('cell', { name: 'RC-1' }));
    expect(await dialog().findByText('Not allocated to any invoice yet.')).toBeInTheDocument();
    expect(dialog().getByText('₹1,000.00 is held as an advance.')).toBeInTheDocument();
    await user.click(dialog().getAllByRole('button', { name: 'Close' }).at(-1)!);
    await waitFor(() => expect(screen.queryByRole('dialog')).not.toBeInTheDocument());

    await user.click(screen.getByRole('cell', { name: 'RC-2' }));
    expect(await dialog().findByText('No such receipt')).toBeInTheDocument();
    expect(screen.getByRole('heading', { name: 'Receipt' })).toBeInTheDocument();
  });
});

describe('receiving a payment from the register', { timeout: 20_000 }, () => {
  it('starts without a customer, clears allocations when the customer changes, and lets the service settle the oldest first', async () => {
    const { user, sent } = await openReceipts(VIEW_AND_RECORD, (request) => {
      if (request.method === 'GET' && pathOf(request) === '/customers/c2/outstanding')
        return { status: 200, body: { ...OUTSTANDING, customerId: 'c2', balance: '0.00', unallocatedReceipts: '0.00', invoices: [] } };
      if (request.method === 'POST' && pathOf(request) === '/receipts') return { status: 201, body: { id: 'r3', documentNo: 'RC-3' } };
      return undefined;
    });
    await user.click(screen.getByRole('button', { name: 'Receive payment' }));
    const form = dialog();
    const customer = form.getByLabelText(/^Customer/);
    expect(customer).toBeEnabled();
    expect(customer).toHaveValue('');
    const save = form.getByRole('button', { name: 'Save receipt' });
    expect(save).toBeDisabled();

    const choose = async (typed: string, name: RegExp) => {
      await user.clear(customer);
      await user.type(customer, typed);
      await user.click(await form.findByRole('option', { name }));
    };
    await choose('asha', /^Asha Medicals/);
    expect(
      await form.findByText('Balance ₹1,600.00 · ₹400.00 received but not yet allocated. Leave allocations blank to settle the oldest invoices first.'),
    ).toBeInTheDocument();
    await user.type(form.getByLabelText(/^Amount/), '1000');
    await user.type(form.getByLabelText('Allocate to INV-8'), '600');
    await user.type(form.getByLabelText('Allocate to INV-9'), '400.0009');
    expect(form.queryByText(/exceed the amount received/)).not.toBeInTheDocument();
    expect(save).toBeEnabled();
    await user.clear(form.getByLabelText('Allocate to INV-9'));
    await user.type(form.getByLabelText('Allocate to INV-9'), '400.01');
    expect(form.getByText('Allocations (₹1,000.01) exceed the amount received.')).toHaveClass('text-red-600');
    expect(save).toBeDisabled();

    await choose('bharat', /^Bharat/);
    expect(await form.findByText('No unpaid invoices; the amount is kept as an advance.')).toBeInTheDocument();
    expect(form.queryByText(/exceed the amount received/)).not.toBeInTheDocument();
    await choose('C-001', /^Asha Medicals/);
    expect(await form.findByLabelText('Allocate to INV-8')).toHaveValue('');
    expect(form.getByLabelText('Allocate to INV-9')).toHaveValue('');

    const listReads = sent('GET', '/receipts').length;
    await user.selectOptions(form.getByLabelText('Mode'), 'CHEQUE');
    await user.type(form.getByLabelText('Reference'), '004512');
    await user.click(save);
    expect(await screen.findByText('Receipt recorded')).toBeInTheDocument();
    await waitFor(() => expect(screen.queryByRole('dialog')).not.toBeInTheDocument());
    expect(sent('POST', '/receipts')[0]?.body).toEqual({
      customerId: 'c1',
      mode: 'CHEQUE',
      amount: '1000',
      referenceNo: '004512',
      allocations: null,
    });
    await waitFor(() => expect(sent('GET', '/receipts').length).toBeGreaterThan(listReads));
  });

  it('is not offered without RECEIPT_CREATE', async () => {
    await openReceipts(['SALES_VIEW']);
    expect(screen.queryByRole('button', { name: 'Receive payment' })).not.toBeInTheDocument();
  });
});
