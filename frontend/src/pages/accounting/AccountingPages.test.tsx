import { configure, screen, waitFor, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { pathOf, type Answer, type ReceivedRequest } from '../../test/loopbackService';
import { startApp, stopApp } from '../../test/startApp';
import type { Account, DayBookRow, Voucher } from './types';

afterEach(() => {
  vi.restoreAllMocks();
  return stopApp();
});
configure({ asyncUtilTimeout: 3_000 });

const account = (id: string, code: string, name: string, more: Partial<Account> = {}): Account => ({
  id,
  code,
  name,
  description: null,
  accountType: 'EXPENSE',
  accountGroup: 'INDIRECT_EXPENSES',
  status: 'ACTIVE',
  isControl: false,
  systemCode: null,
  balance: '0.00',
  bankName: null,
  accountNumber: null,
  ifsc: null,
  bankBranch: null,
  isDefaultBank: false,
  version: 1,
  ...more,
});

const ACCOUNTS: Account[] = [
  account('cash', '1000', 'Cash in hand', { accountType: 'ASSET', accountGroup: 'CASH', systemCode: 'CASH', balance: '-1500.00' }),
  account('debtors', '1100', 'Sundry debtors', { accountType: 'ASSET', accountGroup: 'SUNDRY_DEBTORS', isControl: true, systemCode: 'DEBTORS' }),
  account('rent', '5200', 'Rent'),
  account('old', '5300', 'Old expense', { status: 'INACTIVE' }),
];

const ROWS: DayBookRow[] = [
  { id: 'v1', voucherDate: '2026-11-10', voucherNo: 'JV/HO/26-27/000001', voucherType: 'PAYMENT', sourceType: null, narration: 'Rent', totalAmount: '1500.00', status: 'POSTED' },
  { id: 'v2', voucherDate: '2026-11-10', voucherNo: 'JV/HO/26-27/000002', voucherType: 'SALES', sourceType: 'SALES_INVOICE', narration: 'Invoice', totalAmount: '168.50', status: 'POSTED' },
];

const voucher = (row: DayBookRow, more: Partial<Voucher> = {}): Voucher => ({
  id: row.id,
  voucherNo: row.voucherNo,
  voucherType: row.voucherType,
  voucherDate: row.voucherDate,
  branchCode: 'HO',
  narration: row.narration,
  sourceType: row.sourceType,
  status: row.status,
  reversalOf: null,
  reversalOfNo: null,
  reversedByNo: null,
  totalAmount: row.totalAmount,
  lines: [
    { lineNo: 1, accountCode: '5200', accountName: 'Rent', partyName: null, narration: 'Shop', debit: row.totalAmount, credit: '0.00' },
    { lineNo: 2, accountCode: '1000', accountName: 'Cash in hand', partyName: null, narration: null, debit: '0.00', credit: row.totalAmount },
  ],
  ...more,
});

const REVERSAL = voucher(
  { ...ROWS[0]!, id: 'v3', voucherNo: 'JV/HO/26-27/000003', voucherType: 'REVERSAL' },
  { reversalOf: 'v1', reversalOfNo: 'JV/HO/26-27/000001' },
);

type Override = (request: ReceivedRequest) => Answer | undefined;

function reads(request: ReceivedRequest): Answer | undefined {
  const route = `${request.method} ${pathOf(request)}`;
  if (route === 'GET /accounting/accounts') return { body: ACCOUNTS };
  if (route === 'GET /accounting/vouchers') return { body: ROWS };
  if (route === 'GET /accounting/vouchers/v1') return { body: voucher(ROWS[0]!) };
  if (route === 'GET /accounting/vouchers/v2') return { body: voucher(ROWS[1]!) };
  if (route === 'GET /accounting/vouchers/v3') return { body: REVERSAL };
  return undefined;
}

async function open(path: string, permissions: string[], override?: Override) {
  const started = await startApp({ path, permissions, answer: (request) => override?.(request) ?? reads(request) });
  const sent = (method: string, at: string) => started.service.received.filter((r) => r.method === method && pathOf(r) === at);
  return { ...started, user: userEvent.setup(), sent };
}

const dialog = () => within(screen.getByRole('dialog'));

describe('the day book', { timeout: 20_000 }, () => {
  it('lists the period with its sum, and reverses only a posted manual voucher', async () => {
    const { user, sent } = await open('/accounting/vouchers', ['ACCOUNTING_VIEW', 'ACCOUNTING_POST'], (request) =>
      request.method === 'POST' && pathOf(request) === '/accounting/vouchers/v1/reverse' ? { status: 201, body: { id: 'v3' } } : undefined,
    );
    await screen.findByText('2 vouchers · ₹1,668.50');
    expect(sent('GET', '/accounting/vouchers')[0]?.query).toEqual({ from: expect.any(String), to: expect.any(String) });

    await user.click(screen.getByText('JV/HO/26-27/000002'));
    expect(await dialog().findByText('Posted automatically from Sales invoice; correct it through that document.')).toBeInTheDocument();
    expect(dialog().queryByRole('button', { name: 'Reverse…' })).not.toBeInTheDocument();
    await user.keyboard('{Escape}');

    await user.click(screen.getByText('JV/HO/26-27/000001'));
    expect(await screen.findByRole('heading', { name: 'Payment JV/HO/26-27/000001' })).toBeInTheDocument();
    await user.click(dialog().getByRole('button', { name: 'Reverse…' }));
    const post = dialog().getByRole('button', { name: 'Post reversal' });
    expect(post).toBeDisabled();
    await user.type(dialog().getByPlaceholderText('Reason for reversal'), 'Paid twice');
    await user.click(post);
    expect(await screen.findByText('Voucher reversed')).toBeInTheDocument();
    expect(sent('POST', '/accounting/vouchers/v1/reverse')[0]?.body).toEqual({ reason: 'Paid twice' });
    expect(await dialog().findByText('Reverses JV/HO/26-27/000001')).toBeInTheDocument();
    expect(dialog().queryByRole('button', { name: 'Reverse…' })).not.toBeInTheDocument();
  });

  it('posts a manual voucher only once it balances, offering no control or inactive account', async () => {
    const { user, sent } = await open('/accounting/vouchers', ['ACCOUNTING_VIEW', 'ACCOUNTING_POST'], (request) =>
      request.method === 'POST' && pathOf(request) === '/accounting/vouchers' ? { status: 201, body: {} } : undefined,
    );
    await user.click(await screen.findByRole('button', { name: 'Manual voucher' }));
    expect(dialog().getByText('Debit ₹0.00 · Credit ₹0.00')).toBeInTheDocument();
    expect(dialog().getByText('· not balanced')).toBeInTheDocument();
    expect(dialog().queryAllByRole('button', { name: 'Remove line' })).toHaveLength(0);
    await user.click(dialog().getByRole('button', { name: 'Add line' }));
    expect(dialog().getAllByRole('button', { name: 'Remove line' })).toHaveLength(3);
    await user.click(dialog().getAllByRole('button', { name: 'Remove line' })[2]!);

    const first = dialog().getByLabelText('Account of line 1');
    await waitFor(() => expect(within(first).getAllByRole('option').map((o) => o.textContent)).toEqual(['Select…', '1000 · Cash in hand', '5200 · Rent']));
    await user.selectOptions(first, 'rent');
    await user.selectOptions(dialog().getByLabelText('Account of line 2'), 'cash');
    await user.type(dialog().getByLabelText('Debit of line 1'), '1500');
    await user.type(dialog().getByLabelText('Debit of line 2'), '1500');
    await user.type(dialog().getByLabelText('Credit of line 2'), '1500');
    expect(dialog().getByLabelText('Debit of line 2')).toHaveValue('');
    const post = dialog().getByRole('button', { name: 'Post voucher' });
    expect(post).toBeDisabled();  // no narration yet
    await user.type(dialog().getByLabelText(/^Narration/), 'Rent for November');
    await user.selectOptions(dialog().getByLabelText('Type'), 'PAYMENT');
    await user.click(post);
    expect(await screen.findByText('Voucher posted')).toBeInTheDocument();
    expect(sent('POST', '/accounting/vouchers')[0]?.body).toEqual({
      voucherType: 'PAYMENT',
      voucherDate: expect.any(String),
      narration: 'Rent for November',
      lines: [
        { accountId: 'rent', debit: '1500', credit: null, narration: null },
        { accountId: 'cash', debit: null, credit: '1500', narration: null },
      ],
    });
  });
});

describe('the other accounting screens', { timeout: 20_000 }, () => {
  it('keeps a system account\'s type, group and status in the account dialog', async () => {
    const { user } = await open('/accounting/accounts', ['ACCOUNTING_VIEW', 'ACCOUNTING_POST']);
    expect(await screen.findByText('₹1,500.00 Cr')).toBeInTheDocument();
    await user.click(screen.getByText('Cash in hand'));
    for (const label of ['Type', 'Group', 'Status']) expect(dialog().getByLabelText(label)).toBeDisabled();
    await user.keyboard('{Escape}');
    await user.click(screen.getByText('Rent'));
    await user.selectOptions(dialog().getByLabelText('Type'), 'ASSET');
    expect(dialog().getByLabelText('Group')).toHaveValue('CASH');
  });

  it('sends profit and loss without a blank From', async () => {
    const { user, sent } = await open('/accounting/reports', ['FINANCIAL_REPORT_VIEW'], (request) => {
      const path = pathOf(request);
      if (path === '/accounting/reports/trial-balance') return { body: { rows: [], totalDebit: '0.00', totalCredit: '0.00', balanced: true } };
      if (path === '/accounting/reports/profit-and-loss')
        return { body: { rows: [], totalIncome: '0.00', totalExpense: '2500.00', from: '2026-04-01', to: '2026-11-30', grossProfit: '0.00', netProfit: '-2500.00' } };
      return undefined;
    });
    expect(await screen.findByText('Debits equal credits')).toBeInTheDocument();
    await user.click(screen.getByRole('button', { name: 'Profit and loss' }));
    expect(await screen.findByText(/Net loss ₹2,500.00/)).toBeInTheDocument();
    expect(Object.keys(sent('GET', '/accounting/reports/profit-and-loss')[0]!.query)).toEqual(['to']);
  });

  it('closes a year only once the confirmation is accepted', async () => {
    const years = [{ id: 'y1', code: 'FY2025-26', isCurrent: false, startDate: '2025-04-01', endDate: '2026-03-31', voucherCount: 4, status: 'OPEN' }];
    const { user, sent } = await open('/accounting/reconciliation', ['ACCOUNTING_VIEW', 'FINANCIAL_CLOSE'], (request) => {
      const path = pathOf(request);
      if (path === '/accounting/reconciliation') return { body: { ok: true, checks: [] } };
      if (path === '/accounting/financial-years' && request.method === 'GET') return { body: years };
      if (path === '/accounting/financial-years/y1/close') return { body: {} };
      return undefined;
    });
    expect(await screen.findByText('All checks pass')).toBeInTheDocument();
    const confirm = vi.spyOn(window, 'confirm').mockReturnValueOnce(false).mockReturnValueOnce(true);
    await user.click(await screen.findByRole('button', { name: 'Close year' }));
    expect(confirm).toHaveBeenCalledWith('Close FY2025-26? No document or voucher can be dated in it afterwards.');
    expect(sent('POST', '/accounting/financial-years/y1/close')).toHaveLength(0);
    await user.click(screen.getByRole('button', { name: 'Close year' }));
    expect(await screen.findByText('Financial years updated')).toBeInTheDocument();
    expect(sent('POST', '/accounting/financial-years/y1/close')).toHaveLength(1);
  });
});
