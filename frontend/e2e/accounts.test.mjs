// The books in the browser against the real service: a manual expense voucher and its reversal,
// both in the cash book; the trial balance balancing after a day of invoices, receipts and a
// return; a year closed from the reconciliation page, after which a back-dated voucher is refused.
import assert from 'node:assert/strict';
import { randomUUID } from 'node:crypto';
import { after, before, describe, it } from 'node:test';
import {
  createCustomer,
  expectStatus,
  launchBrowser,
  loginThroughApi,
  openSignedIn,
  registerThroughApi,
  screenshotOnFailure,
  startService,
  stockedProducts,
  utcDay,
  workspace,
} from './harness.mjs';

/** A day inside the financial year before the current one (April to March), which has ended. */
function lastYearDay() {
  const today = new Date();
  const start = today.getUTCMonth() >= 3 ? today.getUTCFullYear() - 1 : today.getUTCFullYear() - 2;
  return { day: `${start}-06-01`, code: `FY${start}-${String((start + 1) % 100).padStart(2, '0')}` };
}

describe('accounts', () => {
  let service;
  let browser;
  let page;
  let token;
  const account = workspace();
  const cetirizine = { id: '', name: 'Cetirizine', strength: '10 mg', mrp: '20', sellingPrice: '10', gst: 'GST 12%' };

  before(async () => {
    service = await startService();
    await registerThroughApi(service, account);
    token = (await loginThroughApi(service, account)).accessToken;
    const warehouseId = await stockedProducts(service, token, [cetirizine], '1000');
    const customer = await createCustomer(service, token, 'Apollo Chemists', { creditLimit: '1000000' });
    const invoice = (customerId, quantity, payments) => ({
      invoiceType: customerId ? 'WHOLESALE' : 'RETAIL', warehouseId, customerId, customerName: null, customerPhone: null,
      invoiceDate: utcDay(0), notes: null, whatsappPreference: 'DEFAULT', post: true, payments,
      items: [{ productId: cetirizine.id, packingId: null, batchId: null, quantity, freeQuantity: null, rate: null, discountPct: null }],
    });
    const key = () => ({ 'Idempotency-Key': randomUUID() });
    const sold = await expectStatus(service, token, 'POST', '/sales-invoices', invoice(customer.id, '30', []), [201], key());
    await expectStatus(service, token, 'POST', '/sales-invoices', invoice(customer.id, '12', []), [201], key());
    await expectStatus(service, token, 'POST', '/sales-invoices', invoice(null, '5', [{ mode: 'CASH', amount: '100.00', referenceNo: null }]), [201], key());
    await expectStatus(service, token, 'POST', '/receipts', { customerId: customer.id, mode: 'UPI', amount: '150', referenceNo: 'UTR1', allocations: null }, [201], key());
    await expectStatus(service, token, 'POST', '/sales-returns', {
      salesInvoiceId: sold.id, reason: 'Damaged', refundMode: null,
      items: [{ salesInvoiceItemId: sold.items[0].id, baseQuantity: '4', resaleable: true, inspectionNote: null }],
    }, [201], key());
    browser = await launchBrowser();
    page = await openSignedIn(browser, service, account);
  });

  after(async () => {
    await browser?.close();
    await service?.dispose();
  });

  it('posts an expense voucher, reverses it and shows both in the cash book', async () => {
    await screenshotOnFailure(page, 'accounts-voucher', async () => {
      await page.goto('/accounting/vouchers');
      await page.getByRole('button', { name: 'Manual voucher' }).click();
      const dialog = page.getByRole('dialog');
      await dialog.getByLabel('Type').selectOption('PAYMENT');
      await dialog.getByLabel(/^Narration/).fill('Shop rent for the month');
      await dialog.getByLabel('Account of line 1').selectOption({ label: '5200 · Rent' });
      await dialog.getByLabel('Debit of line 1').fill('1500');
      await dialog.getByLabel('Account of line 2').selectOption({ label: '1000 · Cash in hand' });
      await dialog.getByLabel('Credit of line 2').fill('1500');
      await dialog.getByRole('button', { name: 'Post voucher' }).click();
      await page.getByText('Voucher posted').waitFor();

      await page.getByRole('cell', { name: 'Shop rent for the month' }).click();
      const heading = page.getByRole('dialog').getByRole('heading', { name: /^Payment / });
      const number = (await heading.innerText()).replace(/^Payment /, '');
      await page.getByRole('button', { name: 'Reverse…' }).click();
      await page.getByPlaceholder('Reason for reversal').fill('Paid by the landlord’s agent');
      await page.getByRole('button', { name: 'Post reversal' }).click();
      await page.getByText(`Reverses ${number}`).waitFor();
      const reversal = (await page.getByRole('dialog').getByRole('heading', { name: /^Reversal / }).innerText()).replace(/^Reversal /, '');
      await page.keyboard.press('Escape');

      await page.goto('/accounting/ledger');
      await page.getByRole('cell', { name: number, exact: true }).waitFor();
      await page.getByRole('cell', { name: reversal, exact: true }).waitFor();
      const cash = await expectStatus(service, token, 'GET', '/accounting/accounts');
      const cashId = cash.find((row) => row.systemCode === 'CASH').id;
      const book = await expectStatus(service, token, 'GET', `/accounting/ledger?accountId=${cashId}&from=${utcDay(0)}&to=${utcDay(0)}`);
      assert.deepEqual(book.entries.slice(-2).map((entry) => [entry.debit, entry.credit]), [['0.00', '1500.00'], ['1500.00', '0.00']]);
      await page.getByText(/Closing ₹100\.00 Dr/).waitFor();
    });
  });

  it('balances the trial balance after the day of trade', async () => {
    await screenshotOnFailure(page, 'accounts-trial-balance', async () => {
      await page.goto('/accounting/reports');
      await page.getByText('Debits equal credits').waitFor();
      const trial = await expectStatus(service, token, 'GET', `/accounting/reports/trial-balance?asOf=${utcDay(0)}`);
      assert.equal(trial.balanced, true);
      assert.equal(trial.totalDebit, trial.totalCredit);
      await page.getByRole('button', { name: 'Balance sheet' }).click();
      await page.getByText('Assets equal liabilities and equity').waitFor();
    });
  });

  it('closes last year, after which a voucher dated in it is refused', async () => {
    await screenshotOnFailure(page, 'accounts-close-year', async () => {
      const { day, code } = lastYearDay();
      const accounts = await expectStatus(service, token, 'GET', '/accounting/accounts');
      const id = (accountCode) => accounts.find((row) => row.code === accountCode).id;
      await expectStatus(service, token, 'POST', '/accounting/vouchers', {
        voucherType: 'RECEIPT', voucherDate: day, narration: 'Scrap sold',
        lines: [{ accountId: id('1000'), debit: '50', credit: null, narration: null }, { accountId: id('4200'), debit: null, credit: '50', narration: null }],
      });

      await page.goto('/accounting/reconciliation');
      await page.getByText('All checks pass').waitFor();
      const row = page.getByRole('row').filter({ hasText: code });
      page.once('dialog', (question) => {
        assert.equal(question.message(), `Close ${code}? No document or voucher can be dated in it afterwards.`);
        void question.accept();
      });
      await row.getByRole('button', { name: 'Close year' }).click();
      await page.getByText('Financial years updated').waitFor();
      await row.getByText('CLOSED').waitFor();

      await page.goto('/accounting/vouchers');
      await page.getByRole('button', { name: 'Manual voucher' }).click();
      const dialog = page.getByRole('dialog');
      await dialog.getByLabel('Date').fill(day);
      await dialog.getByLabel(/^Narration/).fill('Late bill');
      await dialog.getByLabel('Account of line 1').selectOption({ label: '5220 · Electricity' });
      await dialog.getByLabel('Debit of line 1').fill('80');
      await dialog.getByLabel('Account of line 2').selectOption({ label: '1000 · Cash in hand' });
      await dialog.getByLabel('Credit of line 2').fill('80');
      await dialog.getByRole('button', { name: 'Post voucher' }).click();
      await page.getByText(`${code} is closed: no document or voucher can be dated in it.`).first().waitFor();
      assert.equal(await dialog.getByRole('button', { name: 'Post voucher' }).isVisible(), true);
    });
  });
});
