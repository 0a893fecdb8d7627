import { configure, screen } from '@testing-library/react';
import { afterEach, describe, expect, it } from 'vitest';
import { NO_ACCESS_TEXT } from '../../../core/routes/guards';
import { stopApp } from '../../../test/startApp';
import { openRegister } from './testFixtures';

afterEach(stopApp);
configure({ asyncUtilTimeout: 5_000 });

describe('the sales register routes', { timeout: 20_000 }, () => {
  it.each([
    { path: '/sales/invoices', codes: ['SALES_VIEW'], title: 'Sales invoices' },
    { path: '/sales/receipts', codes: ['PAYMENT_VIEW'], title: 'Receipts' },
    { path: '/sales/receipts', codes: ['SALES_VIEW'], title: 'Receipts' },
    { path: '/sales/returns', codes: ['SALES_VIEW'], title: 'Sales returns' },
    { path: '/sales/accounts', codes: ['ACCOUNTING_VIEW'], title: 'Customer accounts' },
    { path: '/sales/accounts', codes: ['PAYMENT_VIEW'], title: 'Customer accounts' },
  ])('open $path for $codes', async ({ path, codes, title }) => {
    await openRegister(path, codes);
    expect(await screen.findByRole('heading', { level: 1, name: title })).toBeInTheDocument();
  });

  it.each([
    { path: '/sales/invoices', codes: ['PAYMENT_VIEW', 'ACCOUNTING_VIEW'] },
    { path: '/sales/returns', codes: ['PAYMENT_VIEW'] },
    { path: '/sales/receipts', codes: ['ACCOUNTING_VIEW'] },
    { path: '/sales/accounts', codes: ['RECEIPT_CREATE'] },
  ])('refuse $path to $codes', async ({ path, codes }) => {
    await openRegister(path, codes);
    expect(await screen.findByText(NO_ACCESS_TEXT)).toBeInTheDocument();
  });
});
