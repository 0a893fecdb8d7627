import { configure, screen, waitFor, within } from '@testing-library/react';
import { afterEach, describe, expect, it } from 'vitest';
import { stopApp } from '../../../test/startApp';
import { pathOf } from '../../../test/loopbackService';
import { labelled, openPurchases, type Override } from '../testFixtures';
import type { OutstandingPurchaseInvoice, SupplierPayment } from '../types';

afterEach(stopApp);
configure({ asyncUtilTimeout: 3_000 });

const PAYMENTS: SupplierPayment[] = [
  {
    id: 'y1',
    documentNo: 'PAY-1',
    paymentDate: '2026-03-12',
    supplierName: 'Karnataka Pharma',
    mode: 'BANK',
    referenceNo: 'UTR77',
    accountName: 'HDFC current',
    amount: '1000.00',
    allocatedAmount: '750.00',
    notes: null,
  },
  {
    id: 'y2',
    documentNo: 'PAY-2',
    paymentDate: '2026-03-13',
    supplierName: 'Mysore Drug House',
    mode: 'CASH',
    referenceNo: null,
    accountName: 'Cash',
    amount: '500.00',
    allocatedAmount: '500.00',
    notes: null,
  },
];

const OUTSTANDING: OutstandingPurchaseInvoice[] = [
  { id: 'pi1', documentNo: 'PUR-1', supplierInvoiceNo: 'KP/100', supplierInvoiceDate: '2026-02-01', outstanding: '400.00' },
  { id: 'pi2', documentNo: 'PUR-2', supplierInvoiceNo: 'KP/101', supplierInvoiceDate: '2026-02-15', outstanding: '1200.00' },
];

const ACCOUNTS = [
  { id: 'a1', name: 'Cash', accountGroup: 'CASH', status: 'ACTIVE' },
  { id: 'a2', name: 'HDFC current', accountGroup: 'BANK', status: 'ACTIVE' },
  { id: 'a3', name: 'Old bank', accountGroup: 'BANK', status: 'INACTIVE' },
  { id: 'a4', name: 'Rent', accountGroup: 'EXPENSES', status: 'ACTIVE' },
];

async function openPayments(permissions: string[], override?: Override) {
  const opened = await openPurchases('/purchases/payments', permissions, (request) => {
    const overridden = override?.(request);
    if (overridden) return overridden;
    const route = `${request.method} ${pathOf(request)}`;
    if (route === 'GET /supplier-payments')
      return { status: 200, body: request.query.supplierId === 's2' ? [PAYMENTS[1]] : PAYMENTS };
    if (route === 'GET /suppliers/s1/outstanding-invoices') return { status: 200, body: OUTSTANDING };
    if (route === 'GET /suppliers/s2/outstanding-invoices') return { status: 200, body: [] };
    if (route === 'GET /accounting/accounts') return { status: 200, body: ACCOUNTS };
    return undefined;
  });
  await screen.findByRole('cell', { name: 'PAY-1' }, { timeout: 5_000 });
  return opened;
}

const dialog = () => within(screen.getByRole('dialog'));
const cellsOf = (number: string) =>
  within(screen.getByRole('cell', { name: number }).closest('tr')!).getAllByRole('cell').map((cell) => cell.textContent);

describe('the supplier payments register', { timeout: 20_000 }, () => {
  it('lists payments with their advance, filters by supplier, and shows one', async () => {
    const { user, sent } = await openPayments(['PAYMENT_VIEW'], (request) =>
      request.method === 'GET' && pathOf(request) === '/supplier-payments/y1'
        ? {
            status: 200,
            body: {
              ...PAYMENTS[0],
              notes: 'March settlement',
              allocations: [{ purchaseInvoiceId: 'pi1', documentNo: 'PUR-1', supplierInvoiceNo: 'KP/100', amount: '750.00' }],
            },
          }
        : request.method === 'GET' && pathOf(request) === '/supplier-payments/y2'
          ? { status: 200, body: { ...PAYMENTS[1], allocations: [] } }
          : undefined,
    );
    expect(screen.getByText('Payments to suppliers, allocated to their purchase invoices.')).toBeInTheDocument();
    expect(cellsOf('PAY-1')).toEqual(['PAY-1', '12/03/2026', 'Karnataka Pharma', 'BANK · UTR77', '₹1,000.00', '₹250.00']);
    expect(cellsOf('PAY-2')).toEqual(['PAY-2', '13/03/2026', 'Mysore Drug House', 'CASH', '₹500.00', '—']);
    expect(sent('GET', '/supplier-payments')[0]?.query).toEqual({});
    expect(screen.queryByRole('button', { name: 'Pay supplier' })).not.toBeInTheDocument();

    const supplier = screen.getByLabelText('Supplier');
    await waitFor(() => expect(within(supplier).getByRole('option', { name: 'Mysore Drug House' })).toBeInTheDocument());
    expect(within(supplier).getAllByRole('option')[0]).toHaveTextContent('All suppliers');
    await user.selectOptions(supplier, 's2');
    await waitFor(() => expect(screen.queryByRole('cell', { name: 'PAY-1' })).not.toBeInTheDocument());
    expect(sent('GET', '/supplier-payments').at(-1)?.query).toEqual({ supplierId: 's2' });

    await user.click(screen.getByRole('cell', { name: 'PAY-2' }));
    expect(await dialog().findByText('Not allocated (advance).')).toBeInTheDocument();
    expect(dialog().queryByLabelText('Notes')).not.toBeInTheDocument();
    await user.click(dialog().getAllByRole('button', { name: 'Close' }).at(-1)!);
    await user.selectOptions(supplier, 'All suppliers');
    await user.click(await screen.findByRole('cell', { name: 'PAY-1' }));
    expect(await screen.findByRole('heading', { name: 'PAY-1' })).toBeInTheDocument();
    expect(dialog().getByText('Karnataka Pharma · BANK · UTR77 · from HDFC current · 12/03/2026 · ₹1,000.00')).toBeInTheDocument();
    expect(dialog().getByText('PUR-1 · KP/100')).toBeInTheDocument();
    expect(dialog().getByLabelText('Notes')).toHaveValue('March settlement');
    expect(dialog().getByLabelText('Notes')).toHaveAttribute('readonly');
  });
});

describe('paying a supplier', { timeout: 30_000 }, () => {
  it('checks allocations exactly, clears them with the supplier, and retries with the same key', async () => {
    let attempts = 0;
    const { user, sent } = await openPayments(['PAYMENT_VIEW', 'PAYMENT_CREATE'], (request) => {
      if (request.method !== 'POST' || pathOf(request) !== '/supplier-payments') return undefined;
      attempts += 1;
      return attempts === 1 ? { status: 503, body: { detail: 'Service is restarting' } } : { status: 201, body: { id: 'y3' } };
    });
    await user.click(screen.getByRole('button', { name: 'Pay supplier' }));
    expect(await screen.findByRole('heading', { name: 'Pay supplier' })).toBeInTheDocument();
    expect(dialog().getByLabelText('Mode')).toHaveValue('BANK');
    const paidFrom = dialog().getByLabelText('Paid from');
    await waitFor(() =>
      expect(within(paidFrom).getAllByRole('option').map((option) => option.textContent)).toEqual(['Automatic', 'Cash', 'HDFC current']),
    );
    expect(dialog().getByText('Blank: cash for CASH, the default bank otherwise')).toBeInTheDocument();
    const record = dialog().getByRole('button', { name: 'Record payment' });
    expect(record).toBeDisabled();
    expect(dialog().queryByText('Outstanding purchase invoices')).not.toBeInTheDocument();

    const supplier = dialog().getByLabelText(labelled('Supplier'));
    await waitFor(() => expect(within(supplier).getByRole('option', { name: 'Karnataka Pharma' })).toBeInTheDocument());
    await user.selectOptions(supplier, 's1');
    expect(await dialog().findByText('PUR-1 · supplier bill KP/100 · 01/02/2026')).toBeInTheDocument();
    expect(dialog().getByText('(leave blank to settle oldest first)')).toBeInTheDocument();
    expect(dialog().getByText('₹1,200.00')).toBeInTheDocument();

    await user.type(dialog().getByLabelText(labelled('Amount')), '600');
    expect(record).toBeEnabled();
    await user.type(dialog().getByLabelText('Allocate to PUR-1'), '400');
    await user.type(dialog().getByLabelText('Allocate to PUR-2'), '200.0005');
    expect(dialog().queryByText('Allocations exceed the payment amount.')).not.toBeInTheDocument();
    expect(record).toBeEnabled();
    await user.clear(dialog().getByLabelText('Allocate to PUR-2'));
    await user.type(dialog().getByLabelText('Allocate to PUR-2'), '200.002');
    expect(dialog().getByText('Allocations exceed the payment amount.')).toHaveClass('text-red-600');
    expect(record).toBeDisabled();

    await user.selectOptions(supplier, 's2');
    expect(await dialog().findByText('Nothing outstanding; the payment is held as an advance.')).toBeInTheDocument();
    expect(dialog().queryByText('Allocations exceed the payment amount.')).not.toBeInTheDocument();
    await user.selectOptions(supplier, 's1');
    expect(await dialog().findByLabelText('Allocate to PUR-1')).toHaveValue('');
    expect(dialog().getByLabelText('Allocate to PUR-2')).toHaveValue('');
    await user.type(dialog().getByLabelText('Allocate to PUR-2'), '600.0005');
    await user.selectOptions(dialog().getByLabelText('Mode'), 'CHEQUE');
    await user.selectOptions(paidFrom, 'a2');
    await user.type(dialog().getByLabelText('Reference (UTR / cheque no.)'), ' 004512 ');

    await user.click(record);
    expect(await screen.findByText('Service is restarting')).toBeInTheDocument();
    expect(screen.getByRole('dialog')).toBeInTheDocument();
    const reads = sent('GET', '/supplier-payments').length;
    await waitFor(() => expect(record).toBeEnabled());
    await user.click(record);
    expect(await screen.findByText('Payment recorded')).toBeInTheDocument();
    await waitFor(() => expect(screen.queryByRole('dialog')).not.toBeInTheDocument());

    const posts = sent('POST', '/supplier-payments');
    expect(posts).toHaveLength(2);
    expect(posts[0]?.headers['idempotency-key']).toMatch(/^[0-9a-f-]{36}$/);
    expect(posts[1]?.headers['idempotency-key']).toBe(posts[0]?.headers['idempotency-key']);
    expect(posts[1]?.body).toEqual({
      supplierId: 's1',
      mode: 'CHEQUE',
      accountId: 'a2',
      amount: '600',
      referenceNo: '004512',
      notes: null,
      allocations: [{ purchaseInvoiceId: 'pi2', amount: '600.0005' }],
    });
    await waitFor(() => expect(sent('GET', '/supplier-payments').length).toBeGreaterThan(reads));
  });

  it('records a payment to a supplier with nothing outstanding as an advance, under a new key each time', async () => {
    const { user, sent } = await openPayments(['ACCOUNTING_VIEW', 'PAYMENT_CREATE'], (request) =>
      request.method === 'POST' && pathOf(request) === '/supplier-payments' ? { status: 201, body: { id: 'y3' } } : undefined,
    );
    for (const amount of ['250', '100']) {
      await user.click(screen.getByRole('button', { name: 'Pay supplier' }));
      const supplier = await dialog().findByLabelText(labelled('Supplier'));
      await waitFor(() => expect(within(supplier).getByRole('option', { name: 'Mysore Drug House' })).toBeInTheDocument());
      await user.selectOptions(supplier, 's2');
      expect(await dialog().findByText('Nothing outstanding; the payment is held as an advance.')).toBeInTheDocument();
      await user.type(dialog().getByLabelText(labelled('Amount')), amount);
      await user.click(dialog().getByRole('button', { name: 'Record payment' }));
      await waitFor(() => expect(screen.queryByRole('dialog')).not.toBeInTheDocument());
    }
    const posts = sent('POST', '/supplier-payments');
    expect(posts.map((post) => (post.body as { allocations: unknown }).allocations)).toEqual([[], []]);
    expect(posts[1]?.headers['idempotency-key']).not.toBe(posts[0]?.headers['idempotency-key']);
  });
});
