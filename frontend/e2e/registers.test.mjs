// The sales registers on a workspace with 500 invoices: the invoice register filters, sorts and
// pages exactly as the service lists, and a receipt allocated to one invoice shows at once on the
// customer account page.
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

const INVOICES = 500;
const POSTING_CONCURRENCY = 4;
const PAGE_SIZE = 50;

const rupees = new Intl.NumberFormat('en-IN', { style: 'currency', currency: 'INR', minimumFractionDigits: 2, maximumFractionDigits: 2 });
const money = (value) => rupees.format(Number(value));
const escaped = (text) => text.replace(/[.*+?^${}()|[\]\\]/g, '\\$&');

/** A register row as the page shows it: number, customer, total, due, status badges. */
function shownRow(item) {
  const badges = item.status === 'POSTED' && item.paymentStatus !== 'PAID' ? `${item.status} ${item.paymentStatus}` : item.status;
  return [item.documentNo ?? 'Draft', item.customerName, money(item.totalAmount), item.status === 'POSTED' ? money(item.outstanding) : '—', badges];
}

/** Runs `work` over the items with at most `limit` at a time. */
async function inPool(items, limit, work) {
  let next = 0;
  const worker = async () => {
    while (next < items.length) await work(items[next++]);
  };
  await Promise.all(Array.from({ length: limit }, worker));
}

describe('sales registers at 500 invoices', () => {
  let service;
  let browser;
  let page;
  let token;
  let warehouseId;
  const account = workspace();
  // Retail at MRP, tax included, so a retail bill is paid in full with quantity × ₹20.
  const amoxicillin = { id: '', name: 'Amoxicillin', strength: '500 mg', mrp: '20', sellingPrice: '10', gst: 'GST 12%' };
  let customers;

  /** Invoice `i` of the fixture: a spread of dates, customers, types, drafts and payments. */
  function invoiceBody(i) {
    const customer = customers[i % customers.length];
    const quantity = 1 + (i % 13);
    const retail = i % 4 === 0;
    const draft = !retail && i % 25 === 1;
    const payments = retail
      ? [{ mode: 'CASH', amount: (quantity * 20).toFixed(2), referenceNo: null }]
      : !draft && i % 2 === 0
        ? [{ mode: 'UPI', amount: '1.00', referenceNo: `UTR${i}` }]
        : [];
    return {
      invoiceType: retail ? 'RETAIL' : 'WHOLESALE', warehouseId, customerId: retail ? null : customer.id,
      customerName: null, customerPhone: null, invoiceDate: utcDay(-(i % 40)), notes: null,
      whatsappPreference: 'DEFAULT', post: !draft, payments,
      items: [{ productId: amoxicillin.id, packingId: null, batchId: null, quantity: String(quantity), freeQuantity: null, rate: null, discountPct: null }],
    };
  }

  async function listed(params) {
    const query = new URLSearchParams({ size: String(PAGE_SIZE), ...params });
    return expectStatus(service, token, 'GET', `/sales-invoices?${query}`);
  }

  async function shownRows() {
    const rows = page.locator('table tbody tr');
    return (await rows.evaluateAll((elements) =>
      elements.map((row) => [...row.querySelectorAll('td')].map((cell) => cell.innerText.replace(/\s+/g, ' ').trim())),
    )).map((cells) => [cells[0], cells[2], cells[4], cells[5], cells[6]]);
  }

  /** Waits until the table shows the service's page for `params`, then checks the pager. */
  async function untilShowsPage(params) {
    const answer = await listed(params);
    const expected = answer.items.map(shownRow);
    const deadline = Date.now() + 10_000;
    let shown = await shownRows();
    while (JSON.stringify(shown) !== JSON.stringify(expected) && Date.now() < deadline) {
      await page.waitForTimeout(100);
      shown = await shownRows();
    }
    assert.deepEqual(shown, expected, `rows for ${JSON.stringify(params)}`);
    if (answer.totalPages > 1) {
      await page.getByText(`Page ${answer.page + 1} of ${answer.totalPages} · ${answer.totalItems} records`).waitFor();
    } else {
      assert.equal(await page.getByRole('navigation', { name: 'Pages' }).count(), 0);
    }
    return answer;
  }

  before(async () => {
    service = await startService();
    await registerThroughApi(service, account);
    token = (await loginThroughApi(service, account)).accessToken;
    warehouseId = await stockedProducts(service, token, [amoxicillin], '100000');
    customers = [];
    for (const name of ['Apollo Chemists', 'Mehta Medical', 'Zenith Pharmacy']) {
      customers.push(await createCustomer(service, token, name, { creditLimit: '10000000' }));
    }
    const indexes = Array.from({ length: INVOICES }, (_, i) => i);
    await inPool(indexes, POSTING_CONCURRENCY, (i) =>
      expectStatus(service, token, 'POST', '/sales-invoices', invoiceBody(i), [201], { 'Idempotency-Key': randomUUID() }),
    );
    browser = await launchBrowser();
    page = await openSignedIn(browser, service, account);
  });

  after(async () => {
    await browser?.close();
    await service?.dispose();
  });

  it('pages, sorts, filters and searches the invoice register as the service lists it', async () => {
    await screenshotOnFailure(page, 'registers-invoices', async () => {
      await page.goto('/sales/invoices');
      await page.getByRole('heading', { name: 'Sales invoices' }).waitFor();
      // The register opens on this month; the 500 invoices span forty days, so every date is asked for.
      await page.getByLabel('From', { exact: true }).fill('');
      await page.getByLabel('To', { exact: true }).fill('');
      await page.getByLabel('Active filters').filter({ hasText: 'Showing all dates' }).waitFor();
      const first = await untilShowsPage({ sort: 'date,desc', page: '0' });
      assert.equal(first.totalItems, INVOICES);
      assert.equal(first.totalPages, INVOICES / PAGE_SIZE);

      const next = page.getByRole('button', { name: 'Next page' });
      await next.click();
      await untilShowsPage({ sort: 'date,desc', page: '1' });

      // A new sort keeps the page the clerk is on.
      const totalHeader = page.getByRole('columnheader', { name: 'Total' });
      await totalHeader.getByRole('button').click();
      const ascending = await untilShowsPage({ sort: 'total,asc', page: '1' });
      const totals = ascending.items.map((item) => Number(item.totalAmount));
      assert.deepEqual(totals, [...totals].sort((a, b) => a - b));
      assert.equal(await totalHeader.getAttribute('aria-sort'), 'ascending');
      await totalHeader.getByRole('button').click();
      await untilShowsPage({ sort: 'total,desc', page: '1' });

      await page.getByLabel('Type', { exact: true }).selectOption({ label: 'RETAIL' });
      await page.getByLabel('Payment', { exact: true }).selectOption({ label: 'PAID' });
      const retail = await untilShowsPage({ sort: 'total,desc', page: '1', type: 'RETAIL', paymentStatus: 'PAID' });
      assert.equal(retail.totalItems, INVOICES / 4);
      assert.ok(retail.items.every((item) => item.invoiceType === 'RETAIL' && item.paymentStatus === 'PAID'));

      // A search starts again at the first page.
      await page.getByLabel('Type', { exact: true }).selectOption({ label: 'Type: all' });
      await page.getByLabel('Payment', { exact: true }).selectOption({ label: 'Payment: all' });
      await page.getByRole('searchbox', { name: 'Search' }).fill('mehta');
      const mehta = await untilShowsPage({ sort: 'total,desc', page: '0', q: 'mehta' });
      assert.ok(mehta.totalItems > PAGE_SIZE && mehta.items.every((item) => item.customerName === 'Mehta Medical'));

      // Drafts have no number and nothing due; partly paid bills wear both badges.
      await page.getByLabel('Status', { exact: true }).selectOption({ label: 'DRAFT' });
      const drafts = await untilShowsPage({ sort: 'total,desc', page: '0', q: 'mehta', status: 'DRAFT' });
      assert.ok(drafts.totalItems > 0);
      assert.ok((await shownRows()).every(([number, , , due, badges]) => number === 'Draft' && due === '—' && badges === 'DRAFT'));
      await page.getByLabel('Status', { exact: true }).selectOption({ label: 'POSTED' });
      await page.getByLabel('Payment', { exact: true }).selectOption({ label: 'PARTIAL' });
      await page.getByRole('columnheader', { name: 'Invoice' }).getByRole('button').click();
      const partial = await untilShowsPage({ sort: 'documentNo,asc', page: '0', q: 'mehta', status: 'POSTED', paymentStatus: 'PARTIAL' });
      assert.ok(partial.totalItems > 0);
      assert.ok((await shownRows()).every(([, , , , badges]) => badges === 'POSTED PARTIAL'));
    });
  });

  it('shows a receipt allocated to one invoice on the customer account page', async () => {
    const customer = customers[1];
    const before = await expectStatus(service, token, 'GET', `/customers/${customer.id}/outstanding`);
    // Not the oldest invoice: the allocation, not the oldest-first rule, must decide.
    const target = before.invoices.at(-1);
    const oldest = before.invoices[0];
    assert.notEqual(target.id, oldest.id);
    const received = 5;
    const entriesBefore = (await expectStatus(service, token, 'GET', `/customers/${customer.id}/ledger`)).totalItems;

    await screenshotOnFailure(page, 'registers-account', async () => {
      await page.goto('/sales/accounts');
      await page.getByRole('heading', { name: 'Customer accounts' }).waitFor();
      await page.getByLabel('Customer', { exact: true }).selectOption({ label: `${customer.name} (${customer.code})` });
      const figure = (label) => page.locator('dl > div', { has: page.locator('dt', { hasText: label }) }).locator('dd');
      await figure('Balance due').filter({ hasText: money(before.balance) }).waitFor();
      const unpaid = page.locator('section', { has: page.getByRole('heading', { name: 'Unpaid invoices' }) });
      const dueOf = async (documentNo) =>
        (await unpaid.getByRole('row', { name: new RegExp(`^${escaped(documentNo)} `) }).getByRole('cell').last().innerText()).trim();
      assert.equal(await dueOf(target.documentNo), money(target.outstanding));

      await page.getByRole('button', { name: 'Receive payment' }).click();
      const dialog = page.getByRole('dialog', { name: 'Receive payment' });
      await dialog.waitFor();
      await dialog.getByLabel(/^Amount \(₹\)/).fill(String(received));
      await dialog.getByLabel(`Allocate to ${target.documentNo}`).fill(String(received));
      await dialog.getByRole('button', { name: 'Save receipt' }).click();
      await page.getByText('Receipt recorded').waitFor();
      await dialog.waitFor({ state: 'detached' });

      const afterwards = await expectStatus(service, token, 'GET', `/customers/${customer.id}/outstanding`);
      assert.equal(Number(afterwards.balance), Number(before.balance) - received);
      await figure('Balance due').filter({ hasText: money(afterwards.balance) }).waitFor();
      await figure('Credit available').filter({ hasText: money(afterwards.creditAvailable) }).waitFor();
      await figure('Unallocated receipts').filter({ hasText: money(before.unallocatedReceipts) }).waitFor();
      const deadline = Date.now() + 10_000;
      while ((await dueOf(target.documentNo)) !== money(Number(target.outstanding) - received) && Date.now() < deadline) {
        await page.waitForTimeout(100);
      }
      assert.equal(await dueOf(target.documentNo), money(Number(target.outstanding) - received));
      assert.equal(await dueOf(oldest.documentNo), money(oldest.outstanding));

      // The statement reloads with the receipt as one more entry.
      const ledger = await expectStatus(service, token, 'GET', `/customers/${customer.id}/ledger`);
      assert.equal(ledger.totalItems, entriesBefore + 1);
      const statement = page.locator('section', { has: page.getByRole('heading', { name: 'Statement' }) });
      await statement.getByText(`Page 1 of ${ledger.totalPages} · ${ledger.totalItems} records`).waitFor();
    });
  });
});
