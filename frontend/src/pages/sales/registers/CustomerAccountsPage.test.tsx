import { configure, screen, waitFor, within } from '@testing-library/react';
import { afterEach, describe, expect, it } from 'vitest';
import { stopApp } from '../../../test/startApp';
import { pathOf, queryOf } from '../testFixtures';
import { OUTSTANDING, STATEMENT, openRegister, paged, type Override } from './testFixtures';

afterEach(stopApp);
configure({ asyncUtilTimeout: 3_000 });

const cells = (row: HTMLElement) => within(row).getAllByRole('cell').map((cell) => cell.textContent);
const card = (title: string) => screen.getByRole('heading', { name: title }).closest('section')!;

async function openAccounts(permissions: string[], override?: Override) {
  const opened = await openRegister('/sales/accounts', permissions, override);
  const customer = await screen.findByLabelText('Customer', undefined, { timeout: 5_000 });
  await waitFor(() => expect(within(customer).getByRole('option', { name: 'Asha Medicals (C-001)' })).toBeInTheDocument());
  return { ...opened, customer };
}

describe('the customers with a balance', { timeout: 20_000 }, () => {
  it('opens on every customer with a balance, in Dr and Cr with totals, sorts them and opens one, an advance as such', async () => {
    const rows = [
      { customerId: 'c1', code: 'C-001', name: 'Asha Medicals', balance: '1600.00', overdue: '600.00', oldestDueDate: '2026-03-03', creditLimit: '5000.00' },
      { customerId: 'c2', code: 'C-002', name: 'Bharat Chemists', balance: '-300.00', overdue: '0.00', oldestDueDate: null, creditLimit: null },
    ];
    const { user, sent } = await openAccounts(['PAYMENT_VIEW'], (request) => {
      if (pathOf(request) === '/customer-accounts')
        return { status: 200, body: { ...paged(rows), totals: { count: 2, balance: '1300.00', overdue: '600.00' } } };
      if (pathOf(request) === '/customers/c2/outstanding') return { status: 200, body: { ...OUTSTANDING, customerId: 'c2', balance: '-300.00', invoices: [] } };
      return undefined;
    });
    const table = await screen.findByRole('table');
    expect(screen.getByLabelText('Totals')).toHaveTextContent('2 customers · balance ₹1,300.00 Dr · overdue ₹600.00');
    const [, asha, bharat] = within(table).getAllByRole('row');
    expect(cells(asha!)).toEqual(['Asha MedicalsC-001', '₹1,600.00 Dr', '₹600.00', '03/03/2026', '₹5,000.00']);
    expect(cells(bharat!)).toEqual(['Bharat ChemistsC-002', '₹300.00 Cr', '—', '—', '—']);
    expect(Object.fromEntries(queryOf(sent('GET', '/customer-accounts')[0]!))).toMatchObject({ sort: 'balance,desc' });
    await user.click(within(table).getByRole('button', { name: 'Overdue' }));
    await waitFor(() => expect(Object.fromEntries(queryOf(sent('GET', '/customer-accounts').at(-1)!))).toMatchObject({ sort: 'overdue,asc' }));

    await user.click(bharat!);
    expect(await screen.findByText('Advance ₹300.00 (Cr)')).toBeInTheDocument();
    expect(screen.queryByText('Balance due')).not.toBeInTheDocument();
  });
});

describe('the customer account', { timeout: 20_000 }, () => {
  it("shows the chosen customer's figures, unpaid invoices and statement", async () => {
    const { user, customer } = await openAccounts(['ACCOUNTING_VIEW']);
    expect(within(customer).getAllByRole('option')[0]).toHaveTextContent('All customers with a balance');
    expect(screen.queryByText('Balance due')).not.toBeInTheDocument();
    await user.selectOptions(customer, 'c1');

    const figure = (label: string) => screen.getByText(label).nextElementSibling;
    expect(await screen.findByText('Balance due')).toBeInTheDocument();
    expect(figure('Balance due')).toHaveTextContent('₹1,600.00');
    expect(figure('Credit limit')).toHaveTextContent('₹5,000.00 · 30 days');
    expect(figure('Credit available')).toHaveTextContent('₹3,400.00');
    expect(figure('Unallocated receipts')).toHaveTextContent('₹400.00');

    const [, overdue, current] = within(card('Unpaid invoices')).getAllByRole('row');
    expect(cells(overdue!)).toEqual(['INV-8', '01/02/2026', '03/03/2026', '12 days', '₹600.00', '₹600.00']);
    expect(within(overdue!).getByText('12 days')).toHaveClass('text-red-600');
    expect(cells(current!)[3]).toBe('—');

    const statement = within(card('Statement'));
    const [, sale, receipt] = await statement.findAllByRole('row');
    // Running balances in Dr and Cr, never with a minus sign.
    expect(cells(sale!)).toEqual(['01/02/2026', 'sales invoice', 'INV-8', '₹600.00', '', '₹600.00 Dr']);
    expect(cells(receipt!)).toEqual(['06/03/2026', 'receipt', 'RC-1', '', '₹1,000.00', '₹400.00 Cr']);
    // Without RECEIPT_CREATE nothing can be received here.
    expect(screen.queryByRole('button', { name: 'Receive payment' })).not.toBeInTheDocument();

    await user.click(overdue!);
    await waitFor(() => expect(window.location.pathname).toBe('/sales/invoices/i8'));
  });

  it('says when nothing is owed and no entry exists, and pages a long statement', async () => {
    const { user, customer, sent } = await openAccounts(['SALES_VIEW'], (request) => {
      if (pathOf(request) === '/customers/c2/outstanding')
        return { status: 200, body: { ...OUTSTANDING, customerId: 'c2', creditLimit: null, creditDays: null, creditAvailable: null, invoices: [] } };
      if (pathOf(request) === '/customers/c2/ledger') return { status: 200, body: paged([]) };
      if (pathOf(request) === '/customers/c1/ledger') {
        const page = Number(queryOf(request).get('page') ?? 0);
        return { status: 200, body: paged([{ ...STATEMENT[page]!, id: `v${page}` }], page, 2, 2) };
      }
      return undefined;
    });
    await user.selectOptions(customer, 'c2');
    expect(await screen.findByText('Nothing outstanding')).toBeInTheDocument();
    expect(await screen.findByText('No transactions')).toBeInTheDocument();
    expect(screen.getByText('Credit limit').nextElementSibling).toHaveTextContent('— · — days');
    expect(screen.getByText('Credit available').nextElementSibling).toHaveTextContent(/^—$/);
    expect(sent('GET', '/customers/c2/ledger')[0]?.path).toBe('/customers/c2/ledger');

    await user.selectOptions(customer, 'c1');
    expect(await screen.findByText('Page 1 of 2 · 2 records')).toBeInTheDocument();
    await user.click(screen.getByRole('button', { name: 'Next page' }));
    expect(await within(card('Statement')).findByText('RC-1')).toBeInTheDocument();
    expect(sent('GET', '/customers/c1/ledger').at(-1)?.path).toBe('/customers/c1/ledger?page=1');
  });

  it('receives a payment for the chosen customer and reloads the figures and the statement when the dialog closes', async () => {
    const { user, customer, sent } = await openAccounts(['PAYMENT_VIEW', 'RECEIPT_CREATE'], (request) =>
      request.method === 'POST' && pathOf(request) === '/receipts' ? { status: 201, body: { id: 'r3' } } : undefined,
    );
    expect(screen.queryByRole('button', { name: 'Receive payment' })).not.toBeInTheDocument();
    await user.selectOptions(customer, 'c1');
    await screen.findByText('Balance due');
    const reads = () => [sent('GET', '/customers/c1/outstanding').length, sent('GET', '/customers/c1/ledger').length] as const;

    await user.click(screen.getByRole('button', { name: 'Receive payment' }));
    const form = within(screen.getByRole('dialog'));
    const fixed = form.getByLabelText(/^Customer/);
    expect(fixed).toBeDisabled();
    expect(fixed).toHaveValue('Asha Medicals (C-001)');
    // Closing without saving still brings the figures up to date.
    const [outstandingBefore, statementBefore] = reads();
    await user.click(form.getByRole('button', { name: 'Cancel' }));
    await waitFor(() => expect(reads()[0]).toBeGreaterThan(outstandingBefore));
    await waitFor(() => expect(reads()[1]).toBeGreaterThan(statementBefore));

    await user.click(screen.getByRole('button', { name: 'Receive payment' }));
    const again = within(screen.getByRole('dialog'));
    await user.type(again.getByLabelText(/^Amount/), '500');
    await user.type(await again.findByLabelText('Allocate to INV-9'), '500');
    const [, statementBeforeSave] = reads();
    await user.click(again.getByRole('button', { name: 'Save receipt' }));
    expect(await screen.findByText('Receipt recorded')).toBeInTheDocument();
    expect(sent('POST', '/receipts')[0]?.body).toEqual({
      customerId: 'c1',
      mode: 'CASH',
      amount: '500',
      referenceNo: null,
      allocations: [{ salesInvoiceId: 'i9', amount: '500' }],
    });
    await waitFor(() => expect(reads()[1]).toBeGreaterThan(statementBeforeSave));
  });
});
