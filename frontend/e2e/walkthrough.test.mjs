// A clerk, an accountant and an owner at work in the browser build: a wholesale bill made without
// the mouse, a part payment and a return from the invoice, the invoice register by period with
// its totals and export, the registers and the invoice on a phone, and the app opening offline
// after one online visit.
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { after, before, describe, it } from 'node:test';
import {
  createCustomer,
  expectStatus,
  launchBrowser,
  loginThroughApi,
  openSignedIn,
  productBody,
  registerThroughApi,
  screenshotOnFailure,
  startService,
  utcDay,
  workspace,
} from './harness.mjs';

const STRIP_OF_10 = [
  { id: null, unitCode: 'TAB', label: 'Tablet', unitsPerPack: '1', isPriceUnit: true, isDefaultSale: false, isDefaultPurchase: false },
  { id: null, unitCode: 'STRIP', label: 'Strip', unitsPerPack: '10', isPriceUnit: false, isDefaultSale: true, isDefaultPurchase: true },
];

describe('a walk-through of billing, registers, phones and offline', () => {
  let service;
  let browser;
  let page;
  let token;
  let customer;
  const account = workspace();
  // The first Amlodipine is the 5 mg one: names sort by name, then strength.
  const products = [
    { name: 'Amlodipine', strength: '5 mg', mrp: '30', sellingPrice: '2', gst: 'GST 12%', packings: STRIP_OF_10 },
    { name: 'Amlodipine', strength: '10 mg', mrp: '50', sellingPrice: '4', gst: 'GST 12%' },
    { name: 'Atenolol', strength: '50 mg', mrp: '20', sellingPrice: '1.5', gst: 'GST 12%' },
    { name: 'Cetirizine', strength: '10 mg', mrp: '15', sellingPrice: '1', gst: 'GST 12%' },
  ];
  const bill = { id: '', documentNo: '' };

  before(async () => {
    service = await startService();
    await registerThroughApi(service, account);
    token = (await loginThroughApi(service, account)).accessToken;
    const lookups = await expectStatus(service, token, 'GET', '/lookups');
    const warehouseId = lookups.warehouses[0].id;
    const profile = (name) => lookups.taxProfiles.find((entry) => entry.name === name).id;
    for (const product of products) {
      const body = { ...productBody(profile(product.gst), product), ...(product.packings && { packings: product.packings }) };
      product.id = (await expectStatus(service, token, 'POST', '/products', body)).product.id;
    }
    await expectStatus(service, token, 'POST', '/stock-adjustments', {
      warehouseId,
      adjustmentType: 'OPENING',
      reason: 'Opening stock',
      items: products.map((product, index) => ({
        productId: product.id, batchNo: `WT-${index + 1}`, expiryDate: utcDay(400), mfgDate: null, mrp: product.mrp, unitCost: '1', quantity: '500',
      })),
    });
    customer = await createCustomer(service, token, 'Shree Medicals');
    browser = await launchBrowser();
    page = await openSignedIn(browser, service, account);
  });

  after(async () => {
    await browser?.close();
    await service?.dispose();
  });

  it('makes a wholesale bill from the keyboard alone: customer by typing, products by the arrows and Enter, Ctrl+Enter', async () => {
    await screenshotOnFailure(page, 'walkthrough-keyboard', async () => {
      await page.goto('/sales/invoices/new');
      await page.getByRole('heading', { name: 'New wholesale invoice' }).waitFor();
      const customerBox = page.getByRole('combobox', { name: /^Customer/ });
      await customerBox.focus();
      await page.keyboard.type('shree');
      await page.getByRole('option', { name: /^Shree Medicals/ }).waitFor();
      await page.keyboard.press('ArrowDown');
      await page.keyboard.press('Enter');
      assert.equal(await customerBox.inputValue(), `Shree Medicals (${customer.code})`);

      for (const [typed, row, name] of [['amlo', 1, /^Amlodipine 5 mg/], ['aten', 2, /^Atenolol/], ['ceti', 3, /^Cetirizine/]]) {
        await page.keyboard.press('Alt+n');
        await page.keyboard.type(typed);
        const first = page.getByRole('listbox', { name: 'Matching products' }).getByRole('option').first();
        await first.filter({ hasText: name }).waitFor();
        // Each choice says what it comes in and what is in stock.
        assert.match(await first.textContent(), /in stock · exp \d{2}\/\d{2}\/\d{4}/);
        await page.keyboard.press('ArrowDown');
        await page.keyboard.press('Enter');
        await page.getByLabel(`Qty, row ${row}`, { exact: true }).waitFor();
      }
      assert.equal(await page.getByLabel('Pack, row 1').inputValue() !== '', true);
      await page.getByLabel('Bill summary').waitFor();
      const post = page.getByRole('button', { name: 'Post invoice' });
      await page.waitForFunction((element) => !element.disabled, await post.elementHandle());
      await page.keyboard.press('Control+Enter');
      await page.waitForURL((url) => /^\/sales\/invoices\/[^/]+$/.test(url.pathname) && !url.pathname.endsWith('/new'));
      bill.id = page.url().split('/').at(-1);
      const posted = await expectStatus(service, token, 'GET', `/sales-invoices/${bill.id}`);
      assert.equal(posted.status, 'POSTED');
      assert.deepEqual(new Set(posted.items.map((item) => item.productId)), new Set([products[0].id, products[2].id, products[3].id]));
      bill.documentNo = posted.documentNo;
    });
  });

  it('takes a part payment whose allocation follows the amount, and a return counted in strips with its credit shown first', async () => {
    await screenshotOnFailure(page, 'walkthrough-payment-return', async () => {
      await page.getByRole('heading', { name: bill.documentNo }).waitFor();
      await page.getByRole('button', { name: 'Receive payment' }).click();
      const payment = page.getByRole('dialog', { name: 'Receive payment' });
      const allocation = payment.getByLabel(`Allocate to ${bill.documentNo}`);
      await allocation.waitFor();
      await payment.getByLabel(/^Amount/).fill('5');
      assert.equal(await allocation.inputValue(), '5');
      await payment.getByRole('button', { name: 'Save receipt' }).click();
      await page.getByText('Receipt recorded').first().waitFor();
      await payment.waitFor({ state: 'detached' });

      await page.getByRole('button', { name: 'Sales return' }).click();
      const dialog = page.getByRole('dialog', { name: `Sales return against ${bill.documentNo}` });
      const amlodipine = dialog.getByRole('row').filter({ hasText: 'Amlodipine' });
      assert.match(await amlodipine.getByLabel(/^Returnable/).textContent(), /^1 Strip10 base units$/);
      const qty = amlodipine.getByLabel(/^Return qty/);
      await qty.fill('2');
      await amlodipine.getByText('Must be at most 1 Strip').waitFor();
      await qty.fill('1');
      await dialog.getByText(/^Credit about ₹[\d,]+\.00$/).waitFor();
      await dialog.getByPlaceholder('Near expiry, damaged, wrong item…').fill('Damaged strip');
      await dialog.getByRole('button', { name: 'Record return' }).click();
      await page.getByText('Sales return and credit note recorded').first().waitFor();
      const returned = await expectStatus(service, token, 'GET', `/sales-invoices/${bill.id}`);
      const line = returned.items.find((item) => item.productId === products[0].id);
      assert.equal(Number(line.returnedBaseQuantity), 10);
    });
  });

  it('shows the invoice register by period with its totals, and exports the filtered rows', async () => {
    await screenshotOnFailure(page, 'walkthrough-register', async () => {
      await page.goto('/sales/invoices');
      await page.getByLabel('Totals').filter({ hasText: /^1 invoice · total ₹/ }).waitFor();
      await page.getByLabel('Active filters').filter({ hasText: /^Showing \d{2}\/\d{2}\/\d{4} – \d{2}\/\d{2}\/\d{4}$/ }).waitFor();
      const [download] = await Promise.all([page.waitForEvent('download'), page.getByRole('button', { name: 'Export to Excel' }).click()]);
      const text = readFileSync(await download.path(), 'utf8').replace(/^\uFEFF/, '');
      const [header, first] = text.split('\r\n');
      assert.equal(header, 'Invoice,Date,Customer,Type,Total,Outstanding,Status,Payment');
      assert.match(first, new RegExp(`^${bill.documentNo},\\d{2}/\\d{2}/\\d{4},Shree Medicals,WHOLESALE,`));
      await page.getByLabel('Period').selectOption('Last month');
      await page.getByLabel('Totals').filter({ hasText: /^0 invoices/ }).waitFor();
    });
  });

  it('opens customer accounts on every customer with a balance, an advance as Cr, and a statement without minus signs', async () => {
    await screenshotOnFailure(page, 'walkthrough-accounts', async () => {
      await page.goto('/sales/accounts');
      const owed = page.getByRole('row').filter({ hasText: 'Shree Medicals' });
      // Paid ₹5 of the bill and then returned more than the rest: the customer is in credit.
      await owed.filter({ hasText: /₹[\d,]+\.\d{2} Cr/ }).waitFor();
      await page.getByLabel('Totals').filter({ hasText: /^1 customer · balance ₹[\d,]+\.\d{2} Cr · overdue ₹0\.00$/ }).waitFor();
      await owed.click();
      await page.getByText(/^Advance ₹[\d,]+\.\d{2} \(Cr\)$/).waitFor();
      const statement = page.locator('section', { has: page.getByRole('heading', { name: 'Statement' }) });
      await statement.getByRole('row').nth(1).waitFor();
      const balances = await statement.getByRole('row').evaluateAll((rows) => rows.slice(1).map((row) => row.lastElementChild?.textContent ?? ''));
      assert.ok(balances.every((text) => /^₹[\d,]+\.\d{2}( Dr| Cr)?$/.test(text)), balances.join(' | '));
    });
  });

  it('fits a phone: registers as cards, the invoice and the drafts page without sideways scrolling', async () => {
    await screenshotOnFailure(page, 'walkthrough-phone', async () => {
      await page.setViewportSize({ width: 375, height: 800 });
      const fits = () => page.evaluate(() => document.documentElement.scrollWidth <= window.innerWidth);
      for (const path of ['/sales/invoices', '/sales/receipts', '/sales/returns']) {
        await page.goto(path);
        await page.getByRole('list', { name: 'Records' }).getByRole('button').first().waitFor();
        assert.equal(await page.getByRole('table').count(), 0, `${path} shows cards, not a table`);
        assert.ok(await fits(), `${path} fits 375 px`);
      }
      await page.goto(`/sales/invoices/${bill.id}`);
      await page.getByRole('heading', { name: bill.documentNo }).waitFor();
      assert.ok(await fits(), 'the invoice view fits 375 px');
      await page.goto('/offline-drafts');
      await page.getByRole('heading', { name: 'Offline drafts' }).waitFor();
      assert.ok(await fits(), 'the drafts page fits 375 px');
      await page.setViewportSize({ width: 1366, height: 900 });
    });
  });

  it('opens offline after one online visit: reloads and shows the drafts page from the kept app files', async () => {
    await screenshotOnFailure(page, 'walkthrough-offline', async () => {
      await page.goto('/sales/invoices');
      await page.getByRole('heading', { name: 'Sales invoices' }).waitFor();
      await page.evaluate(async () => {
        await navigator.serviceWorker.ready;
        if (!navigator.serviceWorker.controller) {
          await new Promise((resolve) => navigator.serviceWorker.addEventListener('controllerchange', resolve, { once: true }));
        }
      });
      const kept = await page.evaluate(async () => (await caches.keys()).length > 0 && (await (await caches.open((await caches.keys())[0])).keys()).map((request) => new URL(request.url).pathname));
      assert.ok(kept.includes('/index.html'), 'the page is kept');
      assert.ok(!kept.some((path) => path.startsWith('/api/')), 'no API answer is kept');

      await page.context().setOffline(true);
      try {
        const failures = [];
        page.on('pageerror', (error) => failures.push(error.message));
        await page.reload();
        await page.goto('/offline-drafts');
        await page.getByRole('heading', { name: 'Offline drafts' }).waitFor();
        await page.getByText('Offline: drafts only').waitFor();
        assert.equal(await page.getByRole('button', { name: 'Sync now' }).isDisabled(), true);
        assert.deepEqual(failures.filter((message) => message.includes('dynamically imported module')), []);
      } finally {
        await page.context().setOffline(false);
      }
    });
  });
});
