// The master records against the real service: a product with packs, barcodes and a scheme found
// again by scanning, a customer with addresses and a special price, a scheduled GST rate, a price
// list offered on the customer form, and a supplier that a viewer may open but not change.
import assert from 'node:assert/strict';
import { after, before, describe, it } from 'node:test';
import {
  createUserWithPermissions,
  launchBrowser,
  loginThroughApi,
  openSignedIn,
  registerThroughApi,
  screenshotOnFailure,
  startService,
  workspace,
} from './harness.mjs';

const escaped = (text) => text.replace(/[.*+?^${}()|[\]\\]/g, '\\$&');
/** A form field by its label, whether or not the label carries the required-field star. */
const labelled = (text) => new RegExp(`^${escaped(text)}\\W*$`);

const BARCODE = '8901234567890';
/** Begins with BARCODE: only an exact match may pick the first product. */
const LONGER_BARCODE = `${BARCODE}1`;

/** YYYY-MM-DD of the UTC day `days` after today. */
function utcDay(days) {
  const date = new Date();
  date.setUTCDate(date.getUTCDate() + days);
  return date.toISOString().slice(0, 10);
}

/** A calendar date as the page shows it, formatted by the browser itself. */
function shownDate(page, iso) {
  return page.evaluate(
    (value) =>
      new Intl.DateTimeFormat('en-IN', { day: '2-digit', month: '2-digit', year: 'numeric', timeZone: 'UTC' }).format(
        new Date(`${value}T00:00:00Z`),
      ),
    iso,
  );
}

const cellTexts = (row) => row.getByRole('cell').allInnerTexts();

describe('master records', () => {
  let service;
  let browser;
  let page;
  let token;
  const account = workspace();
  // Filled in by the product test; the later tests pick this product.
  const product = { id: '', name: 'Paracetamol', strength: '500 mg' };

  before(async () => {
    service = await startService();
    await registerThroughApi(service, account);
    token = (await loginThroughApi(service, account)).accessToken;
    browser = await launchBrowser();
    page = await openSignedIn(browser, service, account);
  });

  after(async () => {
    await browser?.close();
    await service?.dispose();
  });

  it('creates a product with two packs, barcodes and a scheme', async () => {
    await screenshotOnFailure(page, 'masters-product', async () => {
      await page.goto('/products/new');
      await page.getByRole('heading', { name: 'New product' }).waitFor();
      await page.getByLabel(labelled('Name')).fill(product.name);
      await page.getByLabel('Strength').fill(product.strength);
      await page.getByLabel(labelled('HSN code')).fill('30049099');
      await page.getByLabel(labelled('GST profile')).selectOption({ label: 'GST 12%' });
      await page.getByLabel(labelled('MRP')).fill('30');
      await page.getByLabel('PTR (price to retailer)').fill('24');

      // Three packs, then the last one goes while it is the sale default: the choice falls back to
      // the first row and the service still gets one default of each kind.
      await page.getByRole('button', { name: 'Add packing' }).click();
      await page.getByLabel('Unit, row 2', { exact: true }).selectOption('STRIP');
      await page.getByLabel('Label, row 2').fill('Strip of 10');
      await page.getByRole('button', { name: 'Add packing' }).click();
      await page.getByLabel('Unit, row 3', { exact: true }).selectOption('BOX');
      await page.getByLabel('Label, row 3').fill('Box of 100');
      await page.getByLabel('Base units per pack, row 3').fill('100');
      await page.getByRole('radio', { name: 'Default price unit, row 2' }).check();
      await page.getByRole('radio', { name: 'Default purchase unit, row 2' }).check();
      await page.getByRole('radio', { name: 'Default sale unit, row 3' }).check();
      await page.getByRole('button', { name: 'Remove packing' }).nth(2).click();
      assert.equal(await page.getByRole('radio', { name: 'Default sale unit, row 1' }).isChecked(), true);

      await page.getByLabel('One barcode per line').fill(`${BARCODE}\n8901234567906`);
      await page.getByRole('button', { name: 'Save', exact: true }).click();
      const created = page.getByText(/^Product \S+ created$/);
      await created.waitFor();
      await page.waitForURL((url) => /^\/products\/(?!new$)[^/]+$/.test(url.pathname));
      product.id = page.url().split('/').pop();
      const code = (await created.innerText()).split(' ')[1];
      await page.getByRole('heading', { name: `${product.name} (${code})` }).waitFor();

      const stored = await service.request('GET', `/products/${product.id}`, { token });
      assert.equal(stored.status, 200);
      assert.deepEqual(
        stored.body.packings.map((p) => [p.unitCode, Number(p.unitsPerPack), p.isPriceUnit, p.isDefaultSale, p.isDefaultPurchase]),
        [
          ['TAB', 1, false, true, false],
          ['STRIP', 10, true, false, true],
        ],
      );
      assert.deepEqual(stored.body.barcodes, [BARCODE, '8901234567906']);

      await page.getByRole('button', { name: 'Add scheme' }).click();
      const dialog = page.getByRole('dialog', { name: 'New scheme' });
      await dialog.getByLabel(labelled('Name')).fill('10 + 1');
      const minimum = dialog.getByLabel(labelled('Minimum qty (sale packs)'));
      // A minimum of 0 is refused before anything is sent.
      await minimum.fill('0');
      await dialog.getByRole('button', { name: 'Save' }).click();
      await dialog.getByText('Must be a number > 0').waitFor();
      await minimum.fill('10');
      await dialog.getByLabel('Free qty').fill('1');
      await dialog.getByRole('button', { name: 'Save' }).click();
      await page.getByText('Scheme added').waitFor();
      await dialog.waitFor({ state: 'detached' });
      const schemes = page.locator('section', { has: page.getByRole('heading', { name: 'Schemes' }) });
      const row = schemes.getByRole('row', { name: /10 \+ 1/ });
      await row.waitFor();
      const cells = await cellTexts(row);
      assert.deepEqual(cells.slice(0, 3), ['10 + 1', 'Buy 10 get 1 free', 'All']);
    });
  });

  it('creates a customer with three addresses and a special price', async () => {
    await screenshotOnFailure(page, 'masters-customer', async () => {
      await page.goto('/customers/new');
      await page.getByRole('heading', { name: 'New customer' }).waitFor();
      await page.getByLabel(labelled('Name')).fill('Shree Medicals');
      await page.getByLabel(labelled('State (place of supply)')).selectOption('27');
      for (let added = 1; added <= 3; added += 1) {
        await page.getByRole('button', { name: 'Add address' }).click();
        const address = page.getByRole('group', { name: `Address ${added}` });
        await address.getByLabel(labelled('Line 1')).fill(`Shop ${added}, Station Road`);
        await address.getByLabel('City').fill('Pune');
        await address.getByLabel(labelled('State')).selectOption('27');
      }
      const shown = [];
      for (let n = 1; n <= 3; n += 1) {
        const address = page.getByRole('group', { name: `Address ${n}` });
        shown.push([await address.getByLabel('Type').inputValue(), await address.getByLabel('Default').isChecked()]);
      }
      assert.deepEqual(shown, [
        ['BILLING', true],
        ['SHIPPING', true],
        ['SHIPPING', false],
      ]);

      await page.getByRole('button', { name: 'Save', exact: true }).click();
      await page.getByText(/^Customer \S+ created$/).waitFor();
      await page.waitForURL((url) => /^\/customers\/(?!new$)[^/]+$/.test(url.pathname));
      const customerId = page.url().split('/').pop();
      const stored = await service.request('GET', `/customers/${customerId}`, { token });
      assert.deepEqual(
        stored.body.addresses.map((a) => [a.addressType, a.isDefault, a.state]),
        [
          ['BILLING', true, 'Maharashtra'],
          ['SHIPPING', true, 'Maharashtra'],
          ['SHIPPING', false, 'Maharashtra'],
        ],
      );

      await page.getByRole('button', { name: 'Add price' }).click();
      const dialog = page.getByRole('dialog', { name: 'Special price' });
      await dialog.getByRole('combobox', { name: 'Product' }).fill('Paracet');
      await dialog.getByRole('listbox', { name: 'Matching products' }).getByRole('option', { name: /Paracetamol 500 mg/ }).click();
      await dialog.getByText('Paracetamol 500 mg').waitFor();
      await dialog.getByText('MRP ₹30.00', { exact: true }).waitFor();
      await dialog.getByLabel(labelled('Rate (per price pack)')).fill('22.5');
      await dialog.getByRole('button', { name: 'Save rate' }).click();
      await page.getByText('Rate saved').waitFor();
      const prices = page.locator('section', { has: page.getByRole('heading', { name: 'Special prices' }) });
      const row = prices.getByRole('row', { name: /Paracetamol/ });
      await row.waitFor();
      assert.match((await cellTexts(row)).join(' | '), /Paracetamol.*\| ₹22\.50 \| 0 \|/s);
      const saved = await service.request('GET', `/customers/${customerId}/prices`, { token });
      assert.deepEqual(
        saved.body.map((price) => [price.productName, Number(price.rate)]),
        [[product.name, 22.5]],
      );
    });
  });

  it('schedules a GST rate and closes the current one the day before', async () => {
    await screenshotOnFailure(page, 'masters-gst-rate', async () => {
      await page.goto('/tax-profiles');
      const card = page.locator('section', { has: page.getByRole('heading', { name: 'GST 12% (GST12)' }) });
      const before = card.getByRole('row').filter({ has: page.getByRole('cell') });
      await before.first().waitFor();
      assert.equal(await before.count(), 1);
      const oldFrom = (await cellTexts(before.first()))[0];

      await card.getByRole('button', { name: 'New rate' }).click();
      const dialog = page.getByRole('dialog', { name: 'New rate for GST 12%' });
      await dialog.getByLabel(labelled('IGST rate (%)')).fill('18');
      await dialog.getByText('CGST 9% + SGST 9%').waitFor();
      const from = utcDay(10);
      await dialog.getByLabel(labelled('Effective from')).fill(from);
      await dialog.getByLabel('Notification reference').fill('09/2026-CT(R)');
      await dialog.getByRole('button', { name: 'Add rate' }).click();
      await page.getByText('GST rate scheduled').waitFor();
      await dialog.waitFor({ state: 'detached' });

      const rows = card.getByRole('row').filter({ has: page.getByRole('cell') });
      await rows.nth(1).waitFor();
      const table = await Promise.all([0, 1].map((n) => cellTexts(rows.nth(n))));
      const byFrom = new Map(table.map((cells) => [cells[0], cells]));
      const closed = byFrom.get(oldFrom);
      const scheduled = byFrom.get(await shownDate(page, from));
      assert.ok(closed && scheduled, JSON.stringify(table));
      assert.equal(closed[1], await shownDate(page, utcDay(9)));
      // Still in force today: the closed rate keeps the badge until the new one starts.
      assert.equal(closed[7], 'ACTIVE');
      assert.deepEqual(scheduled.slice(1), ['Open', '18%', '9%', '9%', '0%', '09/2026-CT(R)', '']);
    });
  });

  it('creates a price list, adds an override by scanning a barcode, and offers the list on the customer form', async () => {
    // A second product that shares the first one's name and whose barcode begins with its
    // barcode: only a whole, exact code may pick at once.
    const lookups = await service.request('GET', '/lookups', { token });
    const profile = lookups.body.taxProfiles.find((entry) => entry.name === 'GST 12%');
    const other = await service.request('POST', '/products', {
      token,
      body: {
        code: null, name: 'Paracetamol Syrup', genericName: null, brandName: null, manufacturerId: null, composition: null,
        categoryId: null, dosageForm: 'TABLET', strength: null, hsnCode: '3004', taxProfileId: profile.id, scheduleCode: 'NONE',
        baseUnit: 'TAB', mrp: '45', ptr: null, pts: null, purchasePrice: null, sellingPrice: null, maxDiscountPct: null,
        reorderLevel: null, isBatchTracked: true,
        packings: [{ id: null, unitCode: 'TAB', label: 'Bottle', unitsPerPack: '1', isPriceUnit: true, isDefaultSale: true, isDefaultPurchase: true }],
        barcodes: [LONGER_BARCODE],
      },
    });
    assert.equal(other.status, 201, JSON.stringify(other.body));

    await screenshotOnFailure(page, 'masters-price-list', async () => {
      await page.goto('/price-lists');
      await page.getByText('No price lists yet').waitFor();
      await page.getByRole('button', { name: 'New price list' }).click();
      const listDialog = page.getByRole('dialog', { name: 'New price list' });
      await listDialog.getByLabel(labelled('Code')).fill('RET5');
      await listDialog.getByLabel(labelled('Name')).fill('Retail less 5');
      await listDialog.getByLabel('Based on').selectOption('PTS');
      await listDialog.getByLabel('Adjustment (%)').fill('-5');
      await listDialog.getByRole('button', { name: 'Save' }).click();
      await page.getByText('Price list saved').waitFor();
      const listRow = page.getByRole('row', { name: /RET5/ });
      await listRow.waitFor();
      assert.deepEqual((await cellTexts(listRow)).slice(0, 5), ['RET5', 'Retail less 5', 'PTS -5%', '0', 'ACTIVE']);

      await listRow.click();
      const overrides = page.locator('section', { has: page.getByRole('heading', { name: 'Retail less 5: product overrides' }) });
      await overrides.getByText('Products without an override are priced at PTS -5% (never above MRP).').waitFor();
      await overrides.getByRole('button', { name: 'Add rate' }).click();
      const rateDialog = page.getByRole('dialog', { name: 'Add rate to Retail less 5' });
      const picker = rateDialog.getByRole('combobox', { name: 'Product' });

      // A name both products share: Enter finds two and picks neither; the list offers both.
      await picker.fill('Paracetamol');
      const lookup = page.waitForResponse((response) => /\/products\?.*size=2/.test(response.url()));
      await picker.press('Enter');
      assert.equal((await (await lookup).json()).items.length, 2);
      await rateDialog.getByRole('listbox', { name: 'Matching products' }).getByRole('option').nth(1).waitFor();
      // Room for a wrong pick to land before looking.
      await page.waitForTimeout(300);
      assert.equal(await picker.count(), 1, 'the picker still asks for a product');

      // The scanner types the whole code and Enter: the one exact match is picked at once.
      await picker.fill(BARCODE);
      await picker.press('Enter');
      await rateDialog.getByText('Paracetamol 500 mg').waitFor();
      await rateDialog.getByRole('button', { name: 'Change' }).waitFor();
      assert.equal(await rateDialog.getByRole('combobox').count(), 0);
      await rateDialog.getByText('MRP ₹30.00', { exact: true }).waitFor();

      await rateDialog.getByLabel(labelled('Rate (per price pack)')).fill('21.75');
      await rateDialog.getByRole('button', { name: 'Save rate' }).click();
      await page.getByText('Rate saved').waitFor();
      const rateRow = overrides.getByRole('row', { name: /Paracetamol/ });
      await rateRow.waitFor();
      assert.match((await cellTexts(rateRow))[1], /^₹21\.75$/);
      const items = await service.request('GET', `/price-lists`, { token });
      const list = items.body.find((entry) => entry.code === 'RET5');
      const stored = await service.request('GET', `/price-lists/${list.id}/items`, { token });
      assert.deepEqual(stored.body.map((item) => [item.productId, Number(item.rate)]), [[product.id, 21.75]]);
      await page.getByRole('row', { name: /RET5/ }).getByRole('cell', { name: '1', exact: true }).waitFor();

      // Through the menu, without reloading the page: the saved list refreshed the lookups the
      // customer form offers.
      await page.getByRole('navigation', { name: 'Main' }).getByRole('link', { name: 'Customers' }).click();
      await page.getByRole('row', { name: /Shree Medicals/ }).click();
      const priceList = page.getByLabel('Price list');
      await priceList.waitFor();
      const offered = await priceList.getByRole('option').allInnerTexts();
      assert.deepEqual(offered, ['Standard pricing', 'Retail less 5']);
      await priceList.selectOption({ label: 'Retail less 5' });
      await page.getByRole('button', { name: 'Save', exact: true }).click();
      await page.getByText('Customer saved').waitFor();
      const customerId = page.url().split('/').pop();
      const customer = await service.request('GET', `/customers/${customerId}`, { token });
      assert.equal(customer.body.customer.priceListId, list.id);
    });
  });

  it('opens a supplier read-only for a user with only SUPPLIER_VIEW', async () => {
    const supplier = await service.request('POST', '/suppliers', {
      token,
      body: { code: null, name: 'Sai Agencies', stateCode: '27', state: 'Maharashtra', status: 'ACTIVE', creditDays: '30', city: 'Pune' },
    });
    assert.equal(supplier.status, 201, JSON.stringify(supplier.body));
    const viewer = await createUserWithPermissions(service, token, account, {
      roleCode: 'SUPPLIER_READER',
      permissions: ['SUPPLIER_VIEW'],
      username: 'viewer1',
      password: 'Viewer1234',
    });
    const viewerPage = await openSignedIn(browser, service, account, viewer);
    try {
      await screenshotOnFailure(viewerPage, 'masters-supplier-read-only', async () => {
        await viewerPage.getByRole('navigation', { name: 'Main' }).getByRole('link', { name: 'Suppliers' }).click();
        await viewerPage.getByRole('heading', { name: 'Suppliers' }).waitFor();
        const row = viewerPage.getByRole('row', { name: /Sai Agencies/ });
        await row.waitFor();
        assert.equal(await viewerPage.getByRole('button', { name: 'New supplier' }).count(), 0);

        await row.click();
        const dialog = viewerPage.getByRole('dialog', { name: 'Sai Agencies' });
        await dialog.waitFor();
        assert.equal(await dialog.getByLabel(labelled('Name')).inputValue(), 'Sai Agencies');
        assert.equal(await dialog.getByLabel('Credit days').inputValue(), '30');
        for (const label of ['Name', 'Credit days', 'City', 'Status', 'Notes']) {
          assert.equal(await dialog.getByLabel(labelled(label)).isDisabled(), true, `${label} is disabled`);
        }
        assert.deepEqual(await dialog.getByRole('button').allInnerTexts().then((texts) => texts.map((t) => t.trim()).filter(Boolean)), ['Close']);
        await dialog.getByRole('button', { name: 'Close' }).last().click();
        await dialog.waitFor({ state: 'detached' });
      });
    } finally {
      await viewerPage.context().close();
    }
  });
});
