import { configure, screen, waitFor, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { today } from '../../core/format';
import { startApp, stopApp } from '../../test/startApp';
import { pathOf, type Answer, type ReceivedRequest } from '../../test/loopbackService';
import type { ReportDefinition, ReportResult } from './api';

afterEach(() => {
  vi.restoreAllMocks();
  return stopApp();
});
configure({ asyncUtilTimeout: 3_000 });

const CATALOGUE: ReportDefinition[] = [
  { code: 'daily-sales', title: 'Daily sales', group: 'Sales', filters: ['from', 'to', 'branchId'] },
  { code: 'stock-summary', title: 'Stock summary', group: 'Stock', filters: ['to', 'warehouseId'] },
  { code: 'sales-register', title: 'Sales register', group: 'Sales', filters: ['from', 'to', 'customerId'] },
  { code: 'bank-book', title: 'Bank book', group: 'Accounts', filters: ['from', 'to', 'accountId'] },
  { code: 'account-ledger', title: 'Account ledger', group: 'Accounts', filters: ['from', 'to', 'accountId'] },
];

const LOOKUPS = {
  branches: [{ id: 'b1', code: 'HQ', name: 'Head office' }],
  warehouses: [{ id: 'w1', code: 'MAIN', name: 'Main store', branchId: 'b1' }],
};

const ACCOUNTS = [
  { id: 'a1', code: '1000', name: 'Cash', accountGroup: 'CASH' },
  { id: 'a2', code: '1010', name: 'HDFC current', accountGroup: 'BANK' },
];

const DAILY: ReportResult = {
  title: 'Daily sales',
  filters: {},
  columns: [
    { key: 'invoiceDate', label: 'Date', type: 'date' },
    { key: 'cancelled', label: 'Any cancelled', type: 'boolean' },
    { key: 'note', label: 'Note', type: 'text' },
    { key: 'totalAmount', label: 'Total', type: 'money' },
  ],
  rows: [{ invoiceDate: '2025-03-05', cancelled: false, note: null, totalAmount: '1234.50' }],
  totals: { totalAmount: '1234.50', openingBalance: '100.00', balanced: true },
};

function answer(request: ReceivedRequest): Answer | undefined {
  const path = pathOf(request);
  if (path === '/reports') return { body: CATALOGUE };
  if (path === '/lookups') return { body: LOOKUPS };
  if (path === '/accounting/accounts') return { body: ACCOUNTS };
  if (path === '/customers') return { body: { items: [], page: 0, totalPages: 1, totalItems: 0 } };
  if (path === '/suppliers') return { body: { items: [], page: 0, totalPages: 1, totalItems: 0 } };
  return undefined;
}

async function openReports(extra?: (request: ReceivedRequest) => Answer | undefined) {
  const started = await startApp({ path: '/reports', permissions: ['REPORT_VIEW'], answer: (r) => extra?.(r) ?? answer(r) });
  await screen.findByRole('combobox', { name: 'Report' }, { timeout: 5_000 });
  const runs = () => started.service.received.filter((r) => r.pathname === '/reports/daily-sales' && r.query.format === undefined);
  const files = () => started.service.received.filter((r) => r.query.format !== undefined);
  return { ...started, user: userEvent.setup(), runs, files };
}

describe('the reports screen', { timeout: 20_000 }, () => {
  it('offers the catalogue by group and only the chosen report filters', async () => {
    const { user } = await openReports();
    const choice = screen.getByRole('combobox', { name: 'Report' });
    expect(choice).toHaveValue('daily-sales');
    expect(within(choice).getAllByRole('group').map((group) => group.getAttribute('label'))).toEqual(['Sales', 'Stock', 'Accounts']);
    expect(screen.getByLabelText('From')).toBeInTheDocument();
    await waitFor(() => expect(screen.getByRole('combobox', { name: 'Branch' })).toHaveTextContent('All my branchesHead office'));

    await user.selectOptions(choice, 'stock-summary');
    expect(screen.queryByLabelText('From')).toBeNull();
    expect(screen.getByLabelText('As of')).toBeInTheDocument();
    expect(screen.getByRole('combobox', { name: 'Warehouse' })).toHaveTextContent('All warehousesMAIN - Main store');

    await user.selectOptions(choice, 'bank-book');
    const bank = await screen.findByRole('combobox', { name: 'Account' });
    await waitFor(() => expect(within(bank).getAllByRole('option').map((o) => o.textContent)).toEqual(['Default bank', '1010 HDFC current']));
    expect(screen.getByText('Blank: the default bank account')).toBeInTheDocument();

    await user.selectOptions(choice, 'account-ledger');
    const account = screen.getByRole('combobox', { name: 'Account' });
    expect(within(account).getAllByRole('option').map((o) => o.textContent)).toEqual(['Select…', '1000 Cash', '1010 HDFC current']);
    expect(screen.getByText('Required')).toBeInTheDocument();
  });

  it('runs with the fixed parameters, shows cells, totals and summary, and exports what is entered now', async () => {
    const saved: string[] = [];
    vi.spyOn(URL, 'createObjectURL').mockReturnValue('blob:report');
    vi.spyOn(URL, 'revokeObjectURL').mockImplementation(() => undefined);
    vi.spyOn(HTMLAnchorElement.prototype, 'click').mockImplementation(function (this: HTMLAnchorElement) {
      saved.push(this.download);
    });
    const { user, runs, files } = await openReports((request) =>
      request.pathname === '/reports/daily-sales'
        ? { body: request.query.format === undefined ? DAILY : 'PK-bytes' }
        : undefined,
    );
    await user.type(screen.getByLabelText('From'), '2025-03-01');
    await user.type(screen.getByLabelText('To'), '2025-03-31');
    await user.click(screen.getByRole('button', { name: 'Run report' }));

    const table = await screen.findByRole('table');
    expect(screen.getByRole('button', { name: 'Print' })).toBeEnabled();
    expect(screen.getByText('All data · 1 row(s)')).toBeInTheDocument();
    const [row, footer] = [within(table).getAllByRole('row')[1]!, within(table).getAllByRole('row')[2]!];
    expect(within(row).getAllByRole('cell').map((c) => c.textContent)).toEqual(['05/03/2025', 'No', '', '₹1,234.50']);
    expect(within(footer).getAllByRole('cell').map((c) => c.textContent)).toEqual(['Total', '', '', '₹1,234.50']);
    expect(screen.getByText('opening balance: ₹100.00')).toBeInTheDocument();
    expect(screen.getByText('balanced: Yes')).toBeInTheDocument();
    expect(runs().map((r) => r.query)).toEqual([{ from: '2025-03-01', to: '2025-03-31' }]);

    await user.clear(screen.getByLabelText('From'));
    expect(runs()).toHaveLength(1);
    expect(screen.getByRole('table')).toBeInTheDocument();

    await user.click(screen.getByRole('button', { name: 'Excel' }));
    await waitFor(() => expect(saved).toEqual([`daily-sales-${today()}.xlsx`]));
    expect(files().map((r) => r.query)).toEqual([{ to: '2025-03-31', format: 'xlsx' }]);
    expect(runs()).toHaveLength(1);

    await user.selectOptions(screen.getByRole('combobox', { name: 'Report' }), 'sales-register');
    expect(screen.queryByRole('table')).toBeNull();
  });

  it('shows an export failure as a toast and frees the button', async () => {
    const { user } = await openReports((request) =>
      request.query.format === 'pdf' ? { status: 422, body: { detail: 'From must not be after To', code: 'VALIDATION_FAILED' } } : undefined,
    );
    const pdf = screen.getByRole('button', { name: 'PDF' });
    await user.click(pdf);
    expect(await screen.findByText('From must not be after To')).toBeInTheDocument();
    await waitFor(() => expect(pdf).toBeEnabled());
    expect(screen.getByRole('button', { name: 'Print' })).toBeDisabled();
  });
});
