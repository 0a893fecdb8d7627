// Stock against the real service, as a stock keeper works: a transfer dispatched and received
// with both legs in the ledger, a count whose difference posts an adjustment, a quarantined batch
// that billing no longer picks, and an expired batch alerted once however often alerts refresh.
import assert from 'node:assert/strict';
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

const escaped = (text) => text.replace(/[.*+?^${}()|[\]\\]/g, '\\$&');
/** A field's label, with or without the required mark. */
const labelled = (text) => new RegExp(`^${escaped(text)}\\W*$`);

describe('inventory', () => {
  let service;
  let browser;
  let page;
  let token;
  let main;
  let branchStore;
  let customer;
  const account = workspace();
  const amlodipine = { id: '', name: 'Amlodipine', strength: '5 mg', mrp: '20', sellingPrice: '18', gst: 'GST 12%' };
  const ranitidine = { id: '', name: 'Ranitidine', strength: '150 mg', mrp: '10', sellingPrice: '9', gst: 'GST 12%' };

  const nav = (label) => page.getByRole('navigation', { name: 'Main' }).getByRole('link', { name: label, exact: true }).click();
  const toast = (text) => page.getByText(text, { exact: true }).first().waitFor();
  const onHand = async (productId, warehouseId) => {
    const rows = await expectStatus(service, token, 'GET', `/inventory/stock/${productId}?warehouseId=${warehouseId}`);
    return Object.fromEntries(rows.map((row) => [row.batchNo, Number(row.onHand)]));
  };
  const billedBatches = async () => {
    const preview = await expectStatus(service, token, 'POST', '/sales-invoices/preview', {
      invoiceType: 'WHOLESALE', warehouseId: main.id, customerId: customer.id, customerName: null, customerPhone: null,
      invoiceDate: null, notes: null, whatsappPreference: 'DEFAULT', post: false, payments: [],
      items: [{ productId: amlodipine.id, packingId: null, batchId: null, quantity: '5', freeQuantity: null, rate: null, discountPct: null }],
    });
    return preview.items.map((item) => item.batchNo);
  };

  async function pickBatch(dialog, productName, batchNo) {
    await dialog.getByRole('combobox', { name: 'Add batch' }).fill(productName);
    await dialog.getByRole('listbox', { name: 'Matching products' }).getByRole('option', { name: new RegExp(productName) }).click();
    await dialog.getByRole('list', { name: 'Batches' }).getByRole('button', { name: new RegExp(`^${batchNo} ·`) }).click();
  }

  before(async () => {
    service = await startService();
    await registerThroughApi(service, account);
    token = (await loginThroughApi(service, account)).accessToken;
    const lookups = await expectStatus(service, token, 'GET', '/lookups');
    main = lookups.warehouses[0];
    const profile = (name) => lookups.taxProfiles.find((entry) => entry.name === name).id;
    for (const product of [amlodipine, ranitidine]) {
      product.id = (await expectStatus(service, token, 'POST', '/products', productBody(profile(product.gst), product))).product.id;
    }
    branchStore = await expectStatus(service, token, 'POST', '/warehouses', {
      branchId: main.branchId, code: 'BR2', name: 'Branch store', addressLine1: null, addressLine2: null, city: null, pincode: null,
    });
    const line = (product, batchNo, expiryDays, quantity) => ({
      productId: product.id, batchNo, expiryDate: utcDay(expiryDays), mfgDate: null, mrp: product.mrp, unitCost: '4', quantity,
    });
    await expectStatus(service, token, 'POST', '/stock-adjustments', {
      warehouseId: main.id,
      adjustmentType: 'OPENING',
      reason: 'Opening stock',
      items: [line(amlodipine, 'AM-EARLY', 400, '50'), line(amlodipine, 'AM-LATE', 600, '50'), line(ranitidine, 'RN-OLD', -10, '12')],
    });
    customer = await createCustomer(service, token, 'Shree Medicals');
    browser = await launchBrowser();
    page = await openSignedIn(browser, service, account);
  });

  after(async () => {
    await browser?.close();
    await service?.dispose();
  });

  it('moves a batch by a dispatched and received transfer, then counts it with a difference', async () => {
    await screenshotOnFailure(page, 'inventory-documents', async () => {
      await nav('Transfers');
      await page.getByRole('button', { name: 'New transfer' }).click();
      const draft = page.getByRole('dialog', { name: 'New stock transfer' });
      await draft.getByLabel(labelled('From')).selectOption({ label: `${main.code} - ${main.name}` });
      await draft.getByLabel(labelled('To')).selectOption({ label: 'BR2 - Branch store' });
      await pickBatch(draft, amlodipine.name, 'AM-EARLY');
      await draft.getByLabel('Quantity for AM-EARLY').fill('20');
      await draft.getByRole('button', { name: 'Create' }).click();
      await toast('Transfer created as draft');
      await draft.waitFor({ state: 'detached' });
      assert.deepEqual(await onHand(amlodipine.id, main.id), { 'AM-EARLY': 50, 'AM-LATE': 50 });

      const row = page.getByRole('row', { name: /Branch store/ });
      const transferNo = (await row.getByRole('cell').first().innerText()).trim();
      await row.click();
      const transfer = page.getByRole('dialog', { name: transferNo });
      await transfer.getByRole('button', { name: 'Dispatch' }).click();
      await transfer.getByText(`In transit: stock has left ${main.name} and is added to Branch store when received.`).waitFor();
      assert.deepEqual(await onHand(amlodipine.id, main.id), { 'AM-EARLY': 30, 'AM-LATE': 50 });
      assert.equal((await expectStatus(service, token, 'GET', '/inventory/reconciliation')).reconciled, true);
      await transfer.getByRole('button', { name: 'Mark received' }).click();
      await transfer.getByText('RECEIVED', { exact: true }).waitFor();
      await transfer.getByRole('button', { name: 'Close' }).last().click();
      assert.deepEqual(await onHand(amlodipine.id, branchStore.id), { 'AM-EARLY': 20 });

      await nav('Stock ledger');
      for (const leg of ['TRANSFER OUT', 'TRANSFER IN']) {
        await page.getByRole('row').filter({ hasText: leg }).filter({ hasText: transferNo }).first().waitFor();
      }

      await nav('Stock counts');
      await page.getByRole('button', { name: 'New count' }).click();
      const start = page.getByRole('dialog', { name: 'Start a stock count' });
      await start.getByLabel(labelled('Warehouse')).selectOption({ label: `${main.code} - ${main.name}` });
      await start.getByRole('combobox', { name: 'Only this product (optional)' }).fill(amlodipine.name);
      await start.getByRole('listbox', { name: 'Matching products' }).getByRole('option', { name: new RegExp(amlodipine.name) }).click();
      await start.getByRole('button', { name: 'Open count sheet' }).click();
      await toast('Count sheet opened');
      const sheet = page.getByRole('dialog', { name: /^CNT\// });
      await sheet.getByLabel('Counted quantity for AM-EARLY').fill('28');
      await sheet.getByLabel('Counted quantity for AM-LATE').fill('50');
      await sheet.getByRole('button', { name: 'Save counts' }).click();
      await toast('Counts saved');
      await sheet.getByRole('button', { name: 'Post count' }).click();
      await sheet.getByText('POSTED', { exact: true }).waitFor();
      assert.deepEqual(await onHand(amlodipine.id, main.id), { 'AM-EARLY': 28, 'AM-LATE': 50 });

      const adjustments = await expectStatus(service, token, 'GET', '/stock-adjustments');
      const counted = adjustments.find((entry) => entry.adjustmentType === 'STOCK_COUNT');
      assert.ok(counted, 'the count posted a stock-count adjustment');
      await sheet.getByRole('button', { name: 'Close' }).last().click();
      await nav('Stock ledger');
      await page.getByRole('row').filter({ hasText: counted.documentNo }).filter({ hasText: '-2' }).waitFor();
      assert.equal((await expectStatus(service, token, 'GET', '/inventory/reconciliation')).reconciled, true);
    });
  });

  it('takes a quarantined batch out of billing and alerts an expired batch once', async () => {
    await screenshotOnFailure(page, 'inventory-batches', async () => {
      assert.deepEqual(await billedBatches(), ['AM-EARLY']);
      await nav('Stock');
      await page.getByText('Ledger reconciled', { exact: true }).waitFor();
      await page.getByRole('cell', { name: `${amlodipine.name} ${amlodipine.strength}` }).click();
      const product = page.getByRole('dialog', { name: `${amlodipine.name} ${amlodipine.strength}` });
      await product.getByRole('row').filter({ hasText: 'AM-EARLY' }).getByRole('button', { name: 'Quarantine/block' }).click();
      await product.getByLabel(labelled('Reason')).fill('Damaged carton');
      await product.getByRole('button', { name: 'Apply' }).click();
      await toast('Batch status updated');
      await product.getByText('Damaged carton', { exact: true }).waitFor();
      assert.deepEqual(await billedBatches(), ['AM-LATE']);
      await product.getByRole('button', { name: 'Close' }).last().click();

      await nav('Expiry alerts');
      for (let i = 0; i < 2; ++i) {
        await page.getByRole('button', { name: 'Refresh now' }).click();
        await toast('Expiry alerts refreshed');
      }
      await expectStatus(service, token, 'POST', '/inventory/expiry-alerts/refresh');
      const expired = page.getByRole('row').filter({ hasText: 'RN-OLD' });
      await expired.getByText('EXPIRED', { exact: true }).waitFor();
      assert.equal(await expired.count(), 1);
      const alerts = await expectStatus(service, token, 'GET', '/inventory/expiry-alerts?status=OPEN');
      assert.deepEqual(alerts.map((alert) => [alert.batchNo, alert.alertType, alert.daysLeft]), [['RN-OLD', 'EXPIRED', -10]]);
    });
  });
});
