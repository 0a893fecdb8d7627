// Purchasing against the real service, as a purchase manager works: an order placed and approved,
// the supplier's bill entered against it one line short, priced by the service and posted into
// stock, part of it sent back, the bill paid in part, and a payment whose answer is lost on the
// way back recorded once when it is sent again.
import assert from 'node:assert/strict';
import { after, before, describe, it } from 'node:test';
import {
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

const PAYMENTS_PATH = '/api/v1/supplier-payments';

const escaped = (text) => text.replace(/[.*+?^${}()|[\]\\]/g, '\\$&');
const trimmed = (texts) => texts.map((text) => text.trim());
/** A field's label, with or without the required mark. */
const labelled = (text) => new RegExp(`^${escaped(text)}\\W*$`);

describe('purchases', () => {
  let service;
  let browser;
  let page;
  let token;
  let warehouseId;
  const account = workspace();
  const supplier = { id: '', code: '', name: 'Sai Agencies' };
  // Bought by the strip, stocked and returned by the tablet; MRP is per strip.
  const amoxicillin = { id: '', name: 'Amoxicillin', strength: '500 mg', mrp: '120', sellingPrice: '110', gst: 'GST 12%', strip: 10 };
  const paracetamol = { id: '', name: 'Paracetamol', strength: '650 mg', mrp: '30', sellingPrice: '28', gst: 'GST 5%', strip: 15 };
  const order = { id: '', orderNo: '', receivedShown: '' };
  const bill = { id: '', documentNo: '', grnNo: '', supplierInvoiceNo: 'SA/7781' };

  const nav = (label) => page.getByRole('navigation', { name: 'Main' }).getByRole('link', { name: label }).click();
  const toast = (text) => page.getByText(text, { exact: true }).first().waitFor();
  const outstanding = async () => {
    const rows = await expectStatus(service, token, 'GET', `/suppliers/${supplier.id}/outstanding-invoices`);
    return rows.find((row) => row.id === bill.id)?.outstanding ?? '0.00';
  };
  const batches = async (productId) => {
    const rows = await expectStatus(service, token, 'GET', `/inventory/stock/${productId}?warehouseId=${warehouseId}`);
    return Object.fromEntries(rows.map((row) => [row.batchNo, Number(row.onHand)]));
  };

  async function addProduct(scope, name) {
    await scope.getByRole('combobox', { name: 'Add product' }).fill(name);
    await scope.getByRole('listbox', { name: 'Matching products' }).getByRole('option', { name: new RegExp(name) }).click();
  }

  before(async () => {
    service = await startService();
    await registerThroughApi(service, account);
    token = (await loginThroughApi(service, account)).accessToken;

    const lookups = await expectStatus(service, token, 'GET', '/lookups');
    warehouseId = lookups.warehouses[0].id;
    const profile = (name) => lookups.taxProfiles.find((entry) => entry.name === name).id;
    for (const product of [amoxicillin, paracetamol]) {
      const body = productBody(profile(product.gst), product);
      body.packings = [
        { id: null, unitCode: 'TAB', label: 'Tablet', unitsPerPack: '1', isPriceUnit: false, isDefaultSale: true, isDefaultPurchase: false },
        {
          id: null, unitCode: 'STRIP', label: `Strip of ${product.strip}`, unitsPerPack: String(product.strip),
          isPriceUnit: true, isDefaultSale: false, isDefaultPurchase: true,
        },
      ];
      product.id = (await expectStatus(service, token, 'POST', '/products', body)).product.id;
    }
    const created = await expectStatus(service, token, 'POST', '/suppliers', {
      code: null, name: supplier.name, stateCode: '27', state: 'Maharashtra', status: 'ACTIVE', creditDays: '30', city: 'Pune',
    });
    Object.assign(supplier, { id: created.id, code: created.code });

    browser = await launchBrowser();
    page = await openSignedIn(browser, service, account);
  });

  after(async () => {
    await browser?.close();
    await service?.dispose();
  });

  it('saves a purchase order as a draft and approves it', async () => {
    await screenshotOnFailure(page, 'purchases-order', async () => {
      await nav('Purchase orders');
      await page.getByRole('heading', { name: 'Purchase orders' }).waitFor();
      await page.getByRole('button', { name: 'New order' }).click();
      const dialog = page.getByRole('dialog', { name: 'New purchase order' });
      await dialog.getByLabel(labelled('Supplier')).selectOption({ label: supplier.name });
      await dialog.getByLabel(labelled('Deliver to')).selectOption({ label: 'MAIN - Main warehouse' });
      await addProduct(dialog, amoxicillin.name);
      await addProduct(dialog, paracetamol.name);
      await dialog.getByLabel('Qty, row 1', { exact: true }).fill('20');
      await dialog.getByLabel('Rate, row 1', { exact: true }).fill('80');
      await dialog.getByLabel('Qty, row 2', { exact: true }).fill('30');
      await dialog.getByLabel('Rate, row 2', { exact: true }).fill('20');
      await dialog.getByRole('button', { name: 'Save', exact: true }).click();
      await toast('Purchase order saved');
      await dialog.waitFor({ state: 'detached' });

      const row = page.getByRole('row', { name: new RegExp(supplier.name) });
      await row.getByText('DRAFT', { exact: true }).waitFor();
      const [orderNo, , name, warehouse, estimated] = trimmed(await row.getByRole('cell').allInnerTexts());
      // 20 strips at ₹80 and 30 at ₹20, before tax.
      assert.deepEqual([name, warehouse, estimated], [supplier.name, 'MAIN', '₹2,200.00']);
      order.orderNo = orderNo;

      await row.click();
      const stored = page.getByRole('dialog', { name: orderNo });
      await stored.getByLabel('Qty, row 2', { exact: true }).waitFor();
      await stored.getByRole('button', { name: 'Approve' }).click();
      await toast('Purchase order approved');
      await stored.waitFor({ state: 'detached' });
      await row.getByText('APPROVED', { exact: true }).waitFor();

      const listed = await expectStatus(service, token, 'GET', `/purchase-orders?q=${encodeURIComponent(orderNo)}`);
      order.id = listed.items.find((item) => item.orderNo === orderNo).id;
    });
  });

  it('enters the bill against the order one line short, and posting receives its batches', async () => {
    assert.ok(order.id, 'the order was approved');
    await screenshotOnFailure(page, 'purchases-invoice', async () => {
      await nav('Purchase invoices');
      await page.getByRole('heading', { name: 'Purchase invoices' }).waitFor();
      await page.getByRole('button', { name: 'New purchase' }).click();
      await page.getByRole('heading', { name: 'New purchase invoice' }).waitFor();
      await page.getByLabel(labelled('Supplier')).selectOption({ label: `${supplier.name} (${supplier.code})` });
      const against = page.getByLabel('Against purchase order');
      const offered = against.locator('option', { hasText: order.orderNo });
      await offered.waitFor({ state: 'attached' });
      await against.selectOption(await offered.getAttribute('value'));

      // The order's pending lines, in its packs, quantities and rates.
      await page.getByLabel('Qty, row 2', { exact: true }).waitFor();
      const lines = [];
      for (const row of [1, 2]) {
        const pack = page.getByLabel(`Pack, row ${row}`, { exact: true });
        lines.push([
          (await page.getByRole('row').filter({ has: pack }).getByRole('cell').first().innerText()).trim(),
          await pack.evaluate((select) => select.selectedOptions[0]?.textContent),
          await page.getByLabel(`Qty, row ${row}`, { exact: true }).inputValue(),
          Number(await page.getByLabel(`Rate, row ${row}`, { exact: true }).inputValue()),
        ]);
      }
      assert.deepEqual(lines, [
        [amoxicillin.name, 'Strip of 10', '20', 80],
        [paracetamol.name, 'Strip of 15', '30', 20],
      ]);
      assert.equal(await page.getByLabel(labelled('Receive into warehouse')).inputValue(), warehouseId);

      await page.getByLabel(labelled('Supplier invoice no.')).fill(bill.supplierInvoiceNo);
      await page.getByLabel('Supplier bill total (₹)').fill('2317');
      const batch = [
        { batchNo: 'AMX2401', mfg: utcDay(-60).slice(0, 7), expiry: utcDay(700), mrp: amoxicillin.mrp },
        { batchNo: 'PCM2401', mfg: '', expiry: utcDay(500), mrp: paracetamol.mrp },
      ];
      for (const [index, line] of batch.entries()) {
        const row = index + 1;
        await page.getByLabel(`Batch, row ${row}`, { exact: true }).fill(line.batchNo);
        if (line.mfg) await page.getByLabel(`Mfg, row ${row}`, { exact: true }).fill(line.mfg);
        await page.getByLabel(`Expiry, row ${row}`, { exact: true }).fill(line.expiry);
        await page.getByLabel(`MRP, row ${row}`, { exact: true }).fill(line.mrp);
      }
      // Five strips of paracetamol did not come.
      await page.getByLabel('Qty, row 2', { exact: true }).fill('25');
      await page.getByRole('button', { name: 'Save draft' }).click();
      await toast('Draft saved');
      await page.waitForURL((url) => /^\/purchases\/invoices\/(?!new$)[^/]+$/.test(url.pathname));
      bill.id = page.url().split('/').pop();
      await page.getByRole('heading', { name: `Draft · ${bill.supplierInvoiceNo}` }).waitFor();

      // The service's figures: 20 × ₹80 at 12 % and 25 × ₹20 at 5 %, within the state.
      const totals = page.getByLabel('Invoice totals');
      const figureRow = (product) => totals.locator('xpath=..').getByRole('row', { name: new RegExp(`^${product.name}`) });
      // The expiry column (index 2) is left out: its format is not at issue here.
      const figures = async (product) =>
        trimmed(await figureRow(product).getByRole('cell').allInnerTexts()).filter((_, column) => column !== 2);
      await figureRow(paracetamol).waitFor();
      assert.deepEqual(await figures(amoxicillin), [
        `${amoxicillin.name}\nStrip of 10`, 'AMX2401', '20', '₹80.00', '₹1,600.00', '₹192.00', '₹1,792.00', '0 / 200',
      ]);
      assert.deepEqual(await figures(paracetamol), [
        `${paracetamol.name}\nStrip of 15`, 'PCM2401', '25', '₹20.00', '₹500.00', '₹25.00', '₹525.00', '0 / 375',
      ]);
      assert.deepEqual(trimmed(await totals.locator('dt').allInnerTexts()), [
        'Gross', 'Discount', 'Taxable', 'CGST', 'SGST', 'Round off', 'Total',
      ]);
      assert.deepEqual(trimmed(await totals.locator('dd').allInnerTexts()), [
        '₹2,100.00', '₹0.00', '₹2,100.00', '₹108.50', '₹108.50', '₹0.00', '₹2,317.00',
      ]);

      await page.getByRole('button', { name: 'Post & receive stock' }).click();
      const confirm = page.getByRole('dialog', { name: 'Post purchase invoice?' });
      await confirm.getByRole('button', { name: 'Post', exact: true }).click();
      await toast('Purchase invoice posted');
      await confirm.waitFor({ state: 'detached' });
      await page.getByRole('button', { name: 'Purchase return' }).waitFor();

      const stored = await expectStatus(service, token, 'GET', `/purchase-invoices/${bill.id}`);
      assert.equal(stored.invoice.status, 'POSTED');
      assert.match(stored.invoice.documentNo, /PUR/);
      assert.match(stored.invoice.grnNo, /GRN/);
      Object.assign(bill, { documentNo: stored.invoice.documentNo, grnNo: stored.invoice.grnNo });
      const heading = page.locator('header', { has: page.getByRole('heading', { name: bill.documentNo }) });
      await heading.getByText('POSTED', { exact: true }).waitFor();
      await totals.getByText(bill.grnNo, { exact: true }).waitFor();
      assert.equal(await page.getByRole('button', { name: 'Save draft' }).count(), 0);
      assert.deepEqual(
        stored.items.map((line) => [line.batchNo, line.mfgDate, line.purchaseOrderItemId !== null]),
        [
          ['AMX2401', `${batch[0].mfg}-01`, true],
          ['PCM2401', null, true],
        ],
      );

      assert.deepEqual(await batches(amoxicillin.id), { AMX2401: 200 });
      assert.deepEqual(await batches(paracetamol.id), { PCM2401: 375 });

      // Five strips of paracetamol are still owed on the order.
      const received = await expectStatus(service, token, 'GET', `/purchase-orders/${order.id}`);
      assert.deepEqual(
        [received.status, received.items.map((line) => [line.productName, Number(line.quantity), Number(line.receivedQuantity)])],
        ['PARTIALLY_RECEIVED', [[amoxicillin.name, 20, 20], [paracetamol.name, 30, 25]]],
      );
      await nav('Purchase orders');
      const orderRow = page.getByRole('row', { name: new RegExp(escaped(order.orderNo)) });
      await orderRow.getByText('PARTIALLY RECEIVED', { exact: true }).waitFor();
      await orderRow.click();
      const dialog = page.getByRole('dialog', { name: order.orderNo });
      await dialog.getByRole('button', { name: 'Close (short-received)' }).waitFor();
      assert.equal(await dialog.getByRole('button', { name: 'Cancel order' }).count(), 0);
      const shown = dialog.getByRole('row').filter({ hasText: paracetamol.name }).getByRole('cell').last();
      order.receivedShown = (await shown.innerText()).trim();
      await dialog.getByRole('button', { name: 'Close', exact: true }).last().click();
      await dialog.waitFor({ state: 'detached' });
    });
  });

  // Opened again after the bill was posted, the dialog shows what the service holds now, not the
  // copy of the order this page read first.
  it('shows on the order what its bill received', () => {
    assert.equal(order.receivedShown, '25');
  });

  it('returns part of a batch from the posted bill and lists the return with its value', async () => {
    assert.ok(bill.documentNo, 'the bill was posted');
    await screenshotOnFailure(page, 'purchases-return', async () => {
      await page.goto(`/purchases/invoices/${bill.id}`);
      await page.getByRole('heading', { name: bill.documentNo }).waitFor();
      await page.getByRole('button', { name: 'Purchase return' }).click();
      const dialog = page.getByRole('dialog', { name: `Return goods from ${bill.documentNo}` });
      const record = dialog.getByRole('button', { name: 'Record return' });
      // In tablets: five strips of amoxicillin.
      await dialog.getByLabel(`Return quantity for ${amoxicillin.name}`).fill('50');
      assert.equal(await record.isDisabled(), true, 'a return needs a reason');
      await dialog.getByLabel(labelled('Reason')).fill('Damaged strips');
      await record.click();
      await toast('Purchase return recorded');
      await dialog.waitFor({ state: 'detached' });
      await page.getByRole('row', { name: new RegExp(`^${amoxicillin.name}`) }).getByRole('cell', { name: '50 / 200' }).waitFor();
      assert.deepEqual(await batches(amoxicillin.id), { AMX2401: 150 });

      await nav('Purchase returns');
      await page.getByRole('heading', { name: 'Purchase returns' }).waitFor();
      const row = page.getByRole('row', { name: new RegExp(escaped(bill.documentNo)) });
      await row.waitFor();
      const [returnNo, , purchaseNo, name, reason, value] = trimmed(await row.getByRole('cell').allInnerTexts());
      // 50 tablets at ₹8 with 12 % GST.
      assert.deepEqual([purchaseNo, name, reason, value], [bill.documentNo, supplier.name, 'Damaged strips', '₹448.00']);
      assert.match(returnNo, /PRN/);
    });
  });

  it('pays the supplier part of the bill, with the rest held as an advance', async () => {
    assert.ok(bill.documentNo, 'the bill was posted');
    // The return's debit note lowered what the bill owes.
    assert.equal(await outstanding(), '1869.00');
    await screenshotOnFailure(page, 'purchases-payment', async () => {
      await nav('Supplier payments');
      await page.getByRole('heading', { name: 'Supplier payments' }).waitFor();
      await page.getByRole('button', { name: 'Pay supplier' }).click();
      const dialog = page.getByRole('dialog', { name: 'Pay supplier' });
      await dialog.getByLabel(labelled('Supplier')).selectOption({ label: supplier.name });
      await dialog.getByLabel(labelled('Amount')).fill('1200');
      await dialog.getByLabel('Reference (UTR / cheque no.)').fill('UTR5521');
      const due = dialog.getByRole('row', { name: new RegExp(`^${escaped(bill.documentNo)} · supplier bill ${escaped(bill.supplierInvoiceNo)}`) });
      await due.getByRole('cell', { name: '₹1,869.00' }).waitFor();
      await dialog.getByLabel(`Allocate to ${bill.documentNo}`).fill('1000');
      await dialog.getByRole('button', { name: 'Record payment' }).click();
      await toast('Payment recorded');
      await dialog.waitFor({ state: 'detached' });

      const row = page.getByRole('row', { name: /UTR5521/ });
      await row.waitFor();
      const cells = trimmed(await row.getByRole('cell').allInnerTexts());
      assert.deepEqual(cells.slice(2), [supplier.name, 'BANK · UTR5521', '₹1,200.00', '₹200.00']);
      await row.click();
      const detail = page.getByRole('dialog', { name: cells[0] });
      const allocation = detail.getByRole('listitem');
      await allocation.waitFor();
      assert.deepEqual(trimmed((await allocation.innerText()).split('\n')), [
        `${bill.documentNo} · ${bill.supplierInvoiceNo}`,
        '₹1,000.00',
      ]);
      await detail.getByRole('button', { name: 'Close', exact: true }).last().click();
      await detail.waitFor({ state: 'detached' });
    });
    assert.equal(await outstanding(), '869.00');
  });

  it('records a payment once when the answer to the first try is lost and it is sent again', async () => {
    assert.ok(bill.documentNo, 'the bill was posted');
    const paidBefore = await expectStatus(service, token, 'GET', `/supplier-payments?supplierId=${supplier.id}`);
    await screenshotOnFailure(page, 'purchases-payment-retry', async () => {
      await page.goto('/purchases/payments');
      await page.getByRole('button', { name: 'Pay supplier' }).click();
      const dialog = page.getByRole('dialog', { name: 'Pay supplier' });
      await dialog.getByLabel(labelled('Supplier')).selectOption({ label: supplier.name });
      await dialog.getByLabel(labelled('Amount')).fill('300');
      await dialog.getByLabel(`Allocate to ${bill.documentNo}`).fill('300');

      const attempts = [];
      const isCreate = (url) => url.pathname === PAYMENTS_PATH;
      await page.route(isCreate, async (route) => {
        if (route.request().method() !== 'POST') return route.fallback();
        const response = await route.fetch();
        attempts.push({ key: route.request().headers()['idempotency-key'], status: response.status(), body: await response.json() });
        // The service has the payment; the answer never reaches the page.
        if (attempts.length === 1) return route.abort('connectionreset');
        return route.fulfill({ response });
      });
      try {
        const record = dialog.getByRole('button', { name: 'Record payment' });
        await record.click();
        await page.getByRole('alert').filter({ hasText: 'Cannot reach the Corvandel server. Check your connection.' }).waitFor();
        assert.equal(attempts.length, 1);
        assert.equal(attempts[0].status, 201, JSON.stringify(attempts[0].body));
        assert.equal(await dialog.getByLabel(`Allocate to ${bill.documentNo}`).inputValue(), '300');

        await record.click();
        await toast('Payment recorded');
        await dialog.waitFor({ state: 'detached' });
      } finally {
        await page.unroute(isCreate);
      }
      assert.equal(attempts.length, 2);
      assert.ok(attempts[0].key, 'the payment carries an idempotency key');
      assert.equal(attempts[1].key, attempts[0].key);
      assert.equal(attempts[1].body.id, attempts[0].body.id);
    });
    const paidAfter = await expectStatus(service, token, 'GET', `/supplier-payments?supplierId=${supplier.id}`);
    const fresh = paidAfter.filter((payment) => !paidBefore.some((earlier) => earlier.id === payment.id));
    assert.deepEqual(
      fresh.map((payment) => [payment.amount, payment.allocatedAmount]),
      [['300.00', '300.00']],
    );
    assert.equal(await outstanding(), '569.00');
  });
});
