// GST compliance against the real service, as an accountant works at the month's end: the
// month's returns on screen and their three files saved, then an IRN recorded from the portal on
// a posted invoice and its cancellation recorded.
import assert from 'node:assert/strict';
import { readFile } from 'node:fs/promises';
import { after, before, describe, it } from 'node:test';
import {
  customerBody,
  expectStatus,
  launchBrowser,
  loginThroughApi,
  openSignedIn,
  registerThroughApi,
  screenshotOnFailure,
  startService,
  stockedProducts,
  workspace,
} from './harness.mjs';

const BASE36 = '0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ';

/** The first 14 characters with their check digit. */
function gstin(first14) {
  let sum = 0;
  [...first14].forEach((character, index) => {
    const product = BASE36.indexOf(character) * (index % 2 === 0 ? 1 : 2);
    sum += Math.floor(product / 36) + (product % 36);
  });
  return first14 + BASE36[(36 - (sum % 36)) % 36];
}

describe('GST returns and the e-invoice record', () => {
  let service;
  let browser;
  let page;
  let token;
  const account = workspace();
  const products = [
    { name: 'Azithromycin', strength: '500 mg', mrp: '120', sellingPrice: '100', gst: 'GST 12%' },
    { name: 'Cough syrup', strength: '100 ml', mrp: '90', sellingPrice: '80', gst: 'GST 18%' },
  ];
  const invoice = { id: '', documentNo: '' };
  const period = new Date().toISOString().slice(0, 7);

  before(async () => {
    service = await startService();
    await registerThroughApi(service, account);
    token = (await loginThroughApi(service, account)).accessToken;
    const warehouseId = await stockedProducts(service, token, products);
    const buyer = await expectStatus(service, token, 'POST', '/customers', {
      ...customerBody('Shree Medicals'),
      gstin: gstin('27AAACS1111A1Z'),
      addresses: [
        { id: null, addressType: 'BILLING', line1: '12 Market Street', line2: null, city: 'Pune', pincode: '411001', stateCode: '27', state: 'Maharashtra', isDefault: true },
      ],
    });
    const posted = await expectStatus(service, token, 'POST', '/sales-invoices', {
      invoiceType: 'WHOLESALE',
      warehouseId,
      customerId: buyer.customer.id,
      invoiceDate: new Date().toISOString().slice(0, 10),
      post: true,
      items: products.map((product) => ({ productId: product.id, quantity: '5' })),
      payments: [],
    });
    Object.assign(invoice, { id: posted.id, documentNo: posted.documentNo });

    browser = await launchBrowser();
    page = await openSignedIn(browser, service, account);
  });

  after(async () => {
    await browser?.close();
    await service?.dispose();
  });

  it('shows the month and saves GSTR-1, GSTR-3B and the portal file', async () => {
    await screenshotOnFailure(page, 'gst-returns', async () => {
      await page.getByRole('navigation', { name: 'Main' }).getByRole('link', { name: 'GST returns' }).click();
      await page.getByRole('heading', { name: 'B2B invoices (1)' }).waitFor();
      await page.getByText(`${invoice.documentNo} ·`, { exact: false }).waitFor();
      const saved = {};
      for (const label of ['GSTR-1 data', 'GSTR-3B data', 'GSTR-1 portal file']) {
        const [download] = await Promise.all([page.waitForEvent('download'), page.getByRole('button', { name: label }).click()]);
        saved[download.suggestedFilename()] = JSON.parse(await readFile(await download.path(), 'utf8'));
      }
      assert.deepEqual(Object.keys(saved), [`GSTR1-${period}.json`, `GSTR3B-${period}.json`, `GSTR1-portal-${period}.json`]);
      assert.equal(saved[`GSTR1-${period}.json`].b2b[0].documentNo, invoice.documentNo);
      const portal = saved[`GSTR1-portal-${period}.json`];
      assert.equal(portal.fp, `${period.slice(5, 7)}${period.slice(0, 4)}`);
      assert.equal(portal.b2b[0].inv[0].inum, invoice.documentNo);
      // The same tax on the screen's file and the portal's.
      const screenTax = Number(saved[`GSTR3B-${period}.json`].outwardTaxable.cgst);
      const portalTax = portal.b2b[0].inv[0].itms.reduce((sum, item) => sum + item.itm_det.camt * 100, 0) / 100;
      assert.equal(portalTax.toFixed(2), screenTax.toFixed(2));
    });
  });

  it('records the IRN from the portal and then its cancellation', async () => {
    await screenshotOnFailure(page, 'gst-irn', async () => {
      await page.goto(`/sales/invoices/${invoice.id}`);
      const panel = page.locator('section', { has: page.getByRole('heading', { name: 'E-invoice and e-way bill' }) });
      await panel.getByText('No IRN recorded.', { exact: false }).waitFor();
      await panel.getByRole('button', { name: 'Record IRN' }).click();
      const dialog = page.getByRole('dialog', { name: 'Record IRN from the e-invoice portal' });
      const irn = '4f'.repeat(32);
      await dialog.getByLabel(/IRN \(64 characters\)/).fill(` ${irn} `);
      await dialog.getByLabel(/Acknowledgement no\./).fill('112010036574321');
      await dialog.getByRole('button', { name: 'Save' }).click();
      await page.getByText('IRN recorded', { exact: true }).first().waitFor();
      await panel.getByText(irn, { exact: true }).waitFor();

      await panel.getByRole('button', { name: 'Record IRN cancellation' }).click();
      const cancel = page.getByRole('dialog', { name: 'IRN cancelled on the portal' });
      await cancel.getByLabel(/Reason/).fill('Wrong quantity');
      await cancel.getByRole('button', { name: 'Record cancellation' }).click();
      await page.getByText('Cancellation recorded', { exact: true }).first().waitFor();
      await panel.getByText('cancelled: Wrong quantity', { exact: false }).waitFor();
      const state = await expectStatus(service, token, 'GET', `/sales-invoices/${invoice.id}/compliance`);
      assert.equal(state.eInvoice.status, 'CANCELLED');
      assert.equal(state.eInvoice.irn, irn);
    });
  });
});
