// Sales against the real service: a wholesale bill priced by preview and posted with part
// payment, its A4 and 80 mm printouts rendered to PDF, the rest received and part of it returned,
// a retail bill that must be paid in full, a post whose answer is lost on the way back, the
// cancellation of an unpaid invoice, and the service's PDF opened from the invoice view.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { randomUUID } from 'node:crypto';
import { mkdirSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { after, before, describe, it } from 'node:test';
import {
  SCREENSHOTS,
  launchBrowser,
  loginThroughApi,
  openSignedIn,
  registerThroughApi,
  screenshot,
  screenshotOnFailure,
  startService,
  workspace,
} from './harness.mjs';

const PREVIEW_PATH = '/api/v1/sales-invoices/preview';
const CREATE_PATH = '/api/v1/sales-invoices';

/** YYYY-MM-DD of the UTC day `days` after today. */
function utcDay(days) {
  const date = new Date();
  date.setUTCDate(date.getUTCDate() + days);
  return date.toISOString().slice(0, 10);
}

const money = (value) => Number(value).toFixed(2);
const escaped = (text) => text.replace(/[.*+?^${}()|[\]\\]/g, '\\$&');

/** The service's answer, or a failure naming what was asked and what came back. */
async function expectStatus(service, token, method, apiPath, body, statuses = [200, 201]) {
  const answer = await service.request(method, apiPath, { token, body });
  if (!statuses.includes(answer.status)) {
    throw new Error(`${method} ${apiPath} answered ${answer.status}: ${JSON.stringify(answer.body)}`);
  }
  return answer.body;
}

function productBody(taxProfileId, { name, strength, mrp, sellingPrice }) {
  return {
    code: null, name, genericName: null, brandName: null, manufacturerId: null, composition: null, categoryId: null,
    dosageForm: 'TABLET', strength, hsnCode: '30049099', taxProfileId, scheduleCode: 'NONE', baseUnit: 'TAB',
    mrp, ptr: null, pts: null, purchasePrice: null, sellingPrice, maxDiscountPct: null, reorderLevel: null,
    isBatchTracked: true,
    packings: [
      { id: null, unitCode: 'TAB', label: 'Tablet', unitsPerPack: '1', isPriceUnit: true, isDefaultSale: true, isDefaultPurchase: true },
    ],
    barcodes: [],
  };
}

function customerBody(name) {
  return {
    code: null, name, customerType: 'MEDICAL_SHOP', contactPerson: null, gstin: null, pan: null, drugLicenceNo: null,
    drugLicenceNo2: null, drugLicenceValidTo: null, phone: '9822012345', whatsappOptIn: false, email: null,
    stateCode: '27', state: 'Maharashtra', creditLimit: '50000', creditDays: '30', priceListId: null,
    defaultDiscountPct: null, status: 'ACTIVE', notes: null, addresses: [],
  };
}

/** Requests whose method and path match, as the page sends them. */
function recordRequests(page, method, pathname) {
  const seen = [];
  page.on('request', (request) => {
    if (request.method() === method && new URL(request.url()).pathname === pathname) seen.push(request);
  });
  return seen;
}

/** Records, in every window of the page, the HTML handed to a hidden print frame and each print() call. */
function recordPrinting() {
  if (window !== window.top) {
    window.print = () => window.top.__printCalls.push(document.title);
    return;
  }
  window.__printed = [];
  window.__printCalls = [];
  // The document itself is watched: this runs before the parser has made its root element.
  new MutationObserver((changes) => {
    for (const change of changes) {
      for (const node of change.addedNodes) {
        if (node instanceof HTMLIFrameElement && node.getAttribute('aria-hidden') === 'true') window.__printed.push(node.srcdoc);
      }
    }
  }).observe(document, { childList: true, subtree: true });
}

function pdfPageSize(file) {
  const info = execFileSync('pdfinfo', [file], { encoding: 'utf8' });
  const [, width, height] = /Page size:\s+([\d.]+) x ([\d.]+) pts/.exec(info);
  return { width: Number(width), height: Number(height), pages: Number(/Pages:\s+(\d+)/.exec(info)[1]) };
}

/** The first page of a PDF as a PNG beside it; resolves with the PNG's path. */
function firstPageAsPng(pdf) {
  const prefix = pdf.replace(/\.pdf$/, '');
  execFileSync('pdftoppm', ['-png', '-r', '110', '-f', '1', '-l', '1', '-singlefile', pdf, prefix]);
  return `${prefix}.png`;
}

const MM_TO_PT = 72 / 25.4;

/** Waits until a button can be pressed (the click would wait too, but a screenshot would not). */
async function untilEnabled(page, locator) {
  await page.waitForFunction((element) => !element.disabled, await locator.elementHandle());
}

async function untilValue(page, locator, value) {
  await page.waitForFunction(([element, expected]) => element.value === expected, [await locator.elementHandle(), value]);
}

describe('sales invoices', () => {
  let service;
  let browser;
  let page;
  let token;
  let warehouseId;
  const account = workspace();
  const customer = { id: '', code: '', name: 'Shree Medicals' };
  // Priced at their selling prices: 135 × ₹5 at 5 % and 26 × ₹10 at 12 % come to ₹999.96 before
  // the round-off to the whole rupee, so the bill is exactly ₹1,000.00.
  const metformin = { id: '', name: 'Metformin', strength: '500 mg', mrp: '8', sellingPrice: '5', gst: 'GST 5%' };
  const cetirizine = { id: '', name: 'Cetirizine', strength: '10 mg', mrp: '15', sellingPrice: '10', gst: 'GST 12%' };
  // The wholesale bill of the first test; later tests print, settle and return it.
  const bill = { id: '', documentNo: '' };

  /** Types the customer's name into the picker and takes it from the list. */
  async function chooseCustomer() {
    await page.getByRole('combobox', { name: /^Customer/ }).fill(customer.name);
    await page.getByRole('option', { name: new RegExp(`^${customer.name} \\(${customer.code}\\)`) }).click();
  }

  async function available(productId) {
    const rows = await expectStatus(service, token, 'GET', `/inventory/stock/${productId}?warehouseId=${warehouseId}`);
    return rows.reduce((sum, row) => sum + Number(row.available), 0);
  }

  async function addProduct(name) {
    const lines = page.getByRole('textbox', { name: /^Qty, row \d+$/ });
    const before = await lines.count();
    await page.getByRole('combobox', { name: 'Add product (name, code or barcode)' }).fill(name);
    await page.getByRole('listbox', { name: 'Matching products' }).getByRole('option', { name: new RegExp(name) }).click();
    await page.getByLabel(`Qty, row ${before + 1}`, { exact: true }).waitFor();
  }

  /** Waits for the preview answer to a body that passes `accept`. */
  function previewAnswer(accept) {
    return page.waitForResponse(
      (response) =>
        new URL(response.url()).pathname === PREVIEW_PATH && accept(JSON.parse(response.request().postData() ?? '{}')),
    );
  }

  const billTotal = () => page.getByLabel('Bill summary').locator('div', { hasText: /^Total/ }).locator('dd');

  async function openInvoice(id, documentNo) {
    await page.goto(`/sales/invoices/${id}`);
    await page.getByRole('heading', { name: documentNo }).waitFor();
  }

  before(async () => {
    service = await startService();
    await registerThroughApi(service, account);
    token = (await loginThroughApi(service, account)).accessToken;

    const lookups = await expectStatus(service, token, 'GET', '/lookups');
    warehouseId = lookups.warehouses[0].id;
    const profile = (name) => lookups.taxProfiles.find((entry) => entry.name === name).id;
    for (const product of [metformin, cetirizine]) {
      const created = await expectStatus(service, token, 'POST', '/products', productBody(profile(product.gst), product));
      product.id = created.product.id;
    }
    const created = await expectStatus(service, token, 'POST', '/customers', customerBody(customer.name));
    Object.assign(customer, { id: created.customer.id, code: created.customer.code });
    await expectStatus(service, token, 'POST', '/stock-adjustments', {
      warehouseId,
      adjustmentType: 'OPENING',
      reason: 'Opening stock',
      items: [
        { productId: metformin.id, batchNo: 'MT-2401', expiryDate: utcDay(700), mrp: metformin.mrp, unitCost: '3' },
        { productId: cetirizine.id, batchNo: 'CT-2401', expiryDate: utcDay(500), mrp: cetirizine.mrp, unitCost: '6' },
      ].map((batch) => ({ ...batch, mfgDate: null, quantity: '1000' })),
    });

    browser = await launchBrowser();
    page = await openSignedIn(browser, service, account);
    await page.addInitScript(recordPrinting);
  });

  after(async () => {
    await browser?.close();
    await service?.dispose();
  });

  it('prices a wholesale bill once after fast typing and posts it with part payment', async () => {
    await screenshotOnFailure(page, 'sales-wholesale', async () => {
      const previews = recordRequests(page, 'POST', PREVIEW_PATH);
      await page.goto('/sales/invoices/new');
      await page.getByRole('heading', { name: 'New wholesale invoice' }).waitFor();
      // The workspace's only warehouse is chosen for the clerk.
      await untilValue(page, page.getByLabel(/^Warehouse/), warehouseId);
      await chooseCustomer();

      await addProduct(metformin.name);
      await addProduct(cetirizine.name);
      const cetirizinePriced = previewAnswer((body) => body.items[1]?.quantity === '26');
      await page.getByLabel('Qty, row 2', { exact: true }).fill('26');
      await cetirizinePriced;

      // Three quick keystrokes settle into one request for the final text.
      const sentBefore = previews.length;
      const metforminPriced = previewAnswer((body) => body.items[0]?.quantity === '135');
      const quantity = page.getByLabel('Qty, row 1', { exact: true });
      await quantity.selectText();
      await quantity.pressSequentially('135', { delay: 40 });
      await metforminPriced;
      await page.waitForTimeout(700);
      const typed = previews.slice(sentBefore).map((request) => JSON.parse(request.postData()).items.map((item) => item.quantity));
      assert.deepEqual(typed, [['135', '26']]);
      assert.equal(await billTotal().innerText(), '₹1,000.00');
      await page.getByText('Balance ₹0.00 · credit limit ₹50,000.00 · available ₹50,000.00').waitFor();

      await page.getByLabel('Amount (₹)').fill('400');
      await page.getByText('Paid ₹400.00 of ₹1,000.00').waitFor();
      await page.getByText('· ₹600.00 goes on credit', { exact: true }).waitFor();
      const post = page.getByRole('button', { name: 'Post invoice' });
      await untilEnabled(page, post);
      await screenshot(page, 'sales-editor');

      const posted = page.waitForResponse(
        (response) => new URL(response.url()).pathname === CREATE_PATH && response.request().method() === 'POST',
      );
      await post.click();
      const answer = await (await posted).json();
      bill.id = answer.id;
      bill.documentNo = answer.documentNo;
      await page.getByText(`Invoice ${bill.documentNo} posted`).waitFor();
      await page.waitForURL((url) => url.pathname === `/sales/invoices/${bill.id}`);
      await page.getByRole('heading', { name: bill.documentNo }).waitFor();
      await page.getByText('₹400.00 / ₹0.00 / ₹600.00').waitFor();
      await screenshot(page, 'sales-invoice-view');

      const stored = await expectStatus(service, token, 'GET', `/sales-invoices/${bill.id}`);
      assert.deepEqual(
        [stored.status, stored.paymentStatus, money(stored.totalAmount), money(stored.amountPaid), money(stored.outstanding)],
        ['POSTED', 'PARTIAL', '1000.00', '400.00', '600.00'],
      );
      assert.deepEqual(
        stored.items.map((line) => [line.productName, Number(line.quantity), money(line.rate)]),
        [
          [metformin.name, 135, '5.00'],
          [cetirizine.name, 26, '10.00'],
        ],
      );
    });
  });

  it('prints the invoice on A4 and on an 80 mm roll, rendered to PDF and PNG', async () => {
    assert.ok(bill.id, 'the wholesale bill was posted');
    await screenshotOnFailure(page, 'sales-print', async () => {
      await openInvoice(bill.id, bill.documentNo);
      await page.getByRole('button', { name: 'Print', exact: true }).click();
      const dialog = page.getByRole('dialog', { name: `Print ${bill.documentNo}` });
      await dialog.waitFor();
      mkdirSync(SCREENSHOTS, { recursive: true });

      const papers = [
        { format: 'A4', name: 'a4', frameWidth: '210mm' },
        { format: 'THERMAL_80', name: '80mm', frameWidth: '80mm' },
      ];
      const printed = {};
      for (const paper of papers) {
        await dialog.getByLabel('Paper').selectOption(paper.format);
        const frame = dialog.locator('iframe[title="Print preview"]');
        await page.waitForFunction(
          (width) => document.querySelector('iframe[title="Print preview"]')?.style.width === width,
          paper.frameWidth,
        );
        const previewed = await frame.getAttribute('srcdoc');
        const handed = await page.evaluate(() => window.__printed.length);
        await dialog.getByRole('button', { name: 'Print', exact: true }).click();
        await page.waitForFunction((count) => window.__printed.length > count && window.__printCalls.length > count, handed);
        const html = await page.evaluate(() => window.__printed.at(-1));
        // What goes to the printer is what the dialog showed.
        assert.equal(html, previewed);
        await screenshot(page, `sales-print-dialog-${paper.name}`);

        // A short window, so that a roll's height is its content's and not the window's.
        const sheet = await browser.newPage({ viewport: { width: 800, height: 100 } });
        try {
          await sheet.setContent(html, { waitUntil: 'load' });
          const pdf = path.join(SCREENSHOTS, `sales-print-${paper.name}.pdf`);
          if (paper.format === 'A4') {
            await sheet.pdf({ path: pdf, preferCSSPageSize: true, printBackground: true });
          } else {
            // A roll has no page height: one page as long as the bill.
            const height = await sheet.evaluate(() => Math.ceil(document.body.getBoundingClientRect().height));
            await sheet.pdf({ path: pdf, width: '80mm', height: `${height + 24}px`, printBackground: true });
          }
          printed[paper.name] = { html, pdf, size: pdfPageSize(pdf), png: firstPageAsPng(pdf) };
        } finally {
          await sheet.close();
        }
      }
      const calls = await page.evaluate(() => window.__printCalls);
      assert.deepEqual(calls, [bill.documentNo, bill.documentNo]);
      await dialog.getByRole('button', { name: 'Close', exact: true }).last().click();
      await dialog.waitFor({ state: 'detached' });

      const a4 = printed.a4;
      assert.ok(Math.abs(a4.size.width - 595.28) < 1 && Math.abs(a4.size.height - 841.89) < 1, JSON.stringify(a4.size));
      assert.ok(Math.abs(printed['80mm'].size.width - 80 * MM_TO_PT) < 1, JSON.stringify(printed['80mm'].size));
      assert.equal(printed['80mm'].size.pages, 1);

      // A workspace registered without a GSTIN issues a bill of supply.
      for (const { html } of Object.values(printed)) {
        assert.match(html, /BILL OF SUPPLY/);
        assert.ok(html.includes(bill.documentNo));
        assert.ok(html.includes('MT-2401') && html.includes('CT-2401'));
      }
      // A4: the GST summary by rate, 5 % before 12 %, and what is still due.
      const summary = /<table class="gst">([\s\S]*?)<\/table>/.exec(a4.html)?.[1] ?? '';
      assert.deepEqual([...summary.matchAll(/<tr><td>([^<]+)<\/td><td class="num">([^<]+)</g)].map((row) => row.slice(1)), [
        ['5%', '₹675.00'],
        ['12%', '₹260.00'],
      ]);
      assert.match(a4.html, /Balance due[\s\S]*₹600\.00/);
      assert.ok(a4.html.includes('Authorised signatory'));
      // The roll lists the payment taken with the bill one by one.
      assert.match(printed['80mm'].html, /CASH[\s\S]*₹400\.00/);
      assert.match(printed['80mm'].html, /TOTAL[\s\S]*₹1,000\.00/);
    });
  });

  it('receives the rest, records a part return, and the registers show the new figures', async () => {
    assert.ok(bill.id, 'the wholesale bill was posted');
    await screenshotOnFailure(page, 'sales-settle', async () => {
      await openInvoice(bill.id, bill.documentNo);
      await page.getByRole('button', { name: 'Receive payment' }).click();
      const receipt = page.getByRole('dialog', { name: 'Receive payment' });
      await receipt.waitFor();
      assert.equal(await receipt.getByLabel(/^Amount \(₹\)/).inputValue(), '600.00');
      await receipt.getByLabel('Mode').selectOption('UPI');
      await receipt.getByLabel('Reference').fill('UTR4471');
      const allocation = receipt.getByLabel(`Allocate to ${bill.documentNo}`);
      await allocation.waitFor();
      assert.equal(await allocation.inputValue(), '600.00');
      await receipt.getByRole('button', { name: 'Save receipt' }).click();
      await page.getByText('Receipt recorded').waitFor();
      await receipt.waitFor({ state: 'detached' });
      await page.getByText('₹1,000.00 / ₹0.00 / ₹0.00').waitFor();
      await page.getByRole('button', { name: 'Receive payment' }).waitFor({ state: 'detached' });
      const payments = page.locator('section', { has: page.getByRole('heading', { name: 'Payments' }) });
      await payments.getByText(/ · UPI · UTR4471 · /).waitFor();

      await page.getByRole('button', { name: 'Sales return' }).click();
      const ret = page.getByRole('dialog', { name: `Sales return against ${bill.documentNo}` });
      await ret.waitFor();
      assert.match(await ret.getByLabel('Returnable, row 1').innerText(), /^135 Tablet\s+135 base units$/);
      const record = ret.getByRole('button', { name: 'Record return' });
      await ret.getByLabel('Return qty, row 1').fill('10');
      await ret.getByLabel('Resaleable, row 1').check();
      await ret.getByLabel('Inspection note, row 1').fill('Strips intact');
      assert.equal(await record.isDisabled(), true, 'a return needs a reason');
      await ret.getByLabel(/^Reason/).fill('Near expiry');
      await ret.getByLabel('Refund').selectOption({ label: 'Refund remainder by CASH' });
      await record.click();
      await page.getByText('Sales return and credit note recorded').waitFor();
      await ret.waitFor({ state: 'detached' });
      const returns = page.locator('section', { has: page.getByRole('heading', { name: 'Returns / credit notes' }) });
      // 10 tablets at ₹5 with 5 % GST: ₹52.50, a part return rounded to the rupee.
      await returns.getByText('₹53.00').waitFor();
      await page.getByRole('cell', { name: '10 / 135 Tablet 10 / 135 base units', exact: true }).waitFor();
      await page.getByText('₹1,000.00 / ₹53.00 / ₹0.00').waitFor();
      await screenshot(page, 'sales-invoice-settled');

      await page.getByRole('navigation', { name: 'Main' }).getByRole('link', { name: 'Sales invoices' }).click();
      await page.getByRole('heading', { name: 'Sales invoices' }).waitFor();
      const listedRow = page.getByRole('row', { name: new RegExp(escaped(bill.documentNo)) });
      await listedRow.waitFor();
      const cells = (await listedRow.getByRole('cell').allInnerTexts()).map((text) => text.trim());
      // Fully paid: the payment status no longer shows beside POSTED.
      assert.deepEqual([cells[2], cells[4], cells[5], cells[6]], [customer.name, '₹1,000.00', '₹0.00', 'POSTED']);

      const listed = await expectStatus(service, token, 'GET', `/sales-invoices?q=${encodeURIComponent(bill.documentNo)}`);
      const row = listed.items.find((item) => item.id === bill.id);
      assert.deepEqual(
        [row.status, row.paymentStatus, money(row.totalAmount), money(row.outstanding)],
        ['POSTED', 'PAID', '1000.00', '0.00'],
      );
      const receipts = await expectStatus(service, token, 'GET', `/receipts?customerId=${customer.id}`);
      assert.deepEqual(
        receipts.items.map((entry) => [entry.mode, money(entry.amount), money(entry.allocatedAmount)]).sort(),
        [
          ['CASH', '400.00', '400.00'],
          ['UPI', '600.00', '600.00'],
        ],
      );
      const credited = await expectStatus(service, token, 'GET', '/sales-returns');
      const credit = credited.items.find((entry) => entry.invoiceNo === bill.documentNo);
      assert.ok(credit, JSON.stringify(credited));
      // Nothing was still due on the invoice, so the whole credit note goes back in cash.
      assert.deepEqual([money(credit.totalAmount), money(credit.refundAmount), credit.refundMode], ['53.00', '53.00', 'CASH']);
    });
  });

  it('posts a retail bill only once it is paid in full', async () => {
    await screenshotOnFailure(page, 'sales-retail', async () => {
      await page.goto('/sales/pos');
      await page.getByRole('heading', { name: 'Retail bill (POS)' }).waitFor();
      await addProduct(cetirizine.name);
      const priced = previewAnswer((body) => body.items[0]?.quantity === '2');
      await page.getByLabel('Qty, row 1', { exact: true }).fill('2');
      await priced;
      // At MRP, tax included: 2 × ₹15.
      await billTotal().filter({ hasText: '₹30.00' }).waitFor();

      const short = previewAnswer((body) => body.payments[0]?.amount === '20');
      await page.getByLabel('Amount (₹)').fill('20');
      await short;
      await page.getByText('Walk-in customers pay the full amount').waitFor();
      const post = page.getByRole('button', { name: 'Post invoice' });
      // Priced, yet still not postable: the buyer has not paid it all.
      await page.getByText('Calculating…').waitFor({ state: 'detached' });
      assert.equal(await post.isDisabled(), true, 'a short counter bill cannot be posted');

      await page.getByRole('button', { name: 'Paid in full' }).click();
      assert.equal(await page.getByLabel('Amount (₹)').inputValue(), '30.00');
      await page.getByText('Walk-in customers pay the full amount').waitFor({ state: 'detached' });
      await untilEnabled(page, post);
      await post.click();
      await page.getByText(/^Invoice \S+ posted$/).waitFor();
      await page.waitForURL((url) => /^\/sales\/invoices\/[^/]+$/.test(url.pathname) && !url.pathname.endsWith('/new'));
      await page.getByText(/^Retail · Cash customer · /).waitFor();
      // A walk-in buyer has no account to receive a payment against.
      assert.equal(await page.getByRole('button', { name: 'Receive payment' }).count(), 0);
      const id = page.url().split('/').pop();
      const stored = await expectStatus(service, token, 'GET', `/sales-invoices/${id}`);
      assert.deepEqual(
        [stored.invoiceType, stored.paymentStatus, money(stored.totalAmount), money(stored.amountPaid), stored.payments.map((p) => p.mode)],
        ['RETAIL', 'PAID', '30.00', '30.00', ['CASH']],
      );
    });
  });

  it('posts a bill refused at posting once the clerk corrects it, under the same key', async () => {
    await screenshotOnFailure(page, 'sales-refused-then-corrected', async () => {
      const countBefore = (await expectStatus(service, token, 'GET', '/sales-invoices?size=1')).totalItems;
      await page.goto('/sales/invoices/new');
      await page.getByRole('heading', { name: 'New wholesale invoice' }).waitFor();
      await chooseCustomer();
      await addProduct(metformin.name);
      const priced = previewAnswer((body) => body.items[0]?.quantity === '4');
      await page.getByLabel('Qty, row 1', { exact: true }).fill('4');
      await priced;

      const attempts = [];
      page.on('response', async (response) => {
        const request = response.request();
        if (request.method() !== 'POST' || new URL(response.url()).pathname !== CREATE_PATH) return;
        attempts.push({ key: request.headers()['idempotency-key'], status: response.status() });
      });
      // The customer is blocked after the bill was priced: the post is refused.
      const status = (value) =>
        expectStatus(service, token, 'PATCH', `/customers/${customer.id}/status`, { status: value });
      await status('BLOCKED');
      const post = page.getByRole('button', { name: 'Post invoice' });
      await post.click();
      await page.getByText(`The customer ${customer.name} is blocked`, { exact: false }).first().waitFor();
      assert.deepEqual(attempts.map((attempt) => attempt.status), [422]);

      // Unblocked, the clerk changes the quantity and posts again: the same key makes one invoice.
      await status('ACTIVE');
      const repriced = previewAnswer((body) => body.items[0]?.quantity === '5');
      await page.getByLabel('Qty, row 1', { exact: true }).fill('5');
      await repriced;
      await untilEnabled(page, post);
      await post.click();
      await page.getByText(/^Invoice \S+ posted$/).waitFor();
      assert.deepEqual(attempts.map((attempt) => attempt.status), [422, 201]);
      assert.ok(attempts[0].key, 'the post carries an idempotency key');
      assert.equal(attempts[1].key, attempts[0].key);
      const countAfter = (await expectStatus(service, token, 'GET', '/sales-invoices?size=1')).totalItems;
      assert.equal(countAfter, countBefore + 1);
    });
  });

  it('posts a bill once when the answer to the first try is lost and the clerk tries again', async () => {
    await screenshotOnFailure(page, 'sales-lost-answer', async () => {
      const countBefore = (await expectStatus(service, token, 'GET', '/sales-invoices?size=1')).totalItems;
      await page.goto('/sales/invoices/new');
      await page.getByRole('heading', { name: 'New wholesale invoice' }).waitFor();
      await chooseCustomer();
      await addProduct(metformin.name);
      const priced = previewAnswer((body) => body.items[0]?.quantity === '10');
      await page.getByLabel('Qty, row 1', { exact: true }).fill('10');
      await priced;

      const attempts = [];
      const isCreate = (url) => url.pathname === CREATE_PATH;
      await page.route(isCreate, async (route) => {
        if (route.request().method() !== 'POST') return route.fallback();
        const response = await route.fetch();
        attempts.push({ key: route.request().headers()['idempotency-key'], status: response.status(), body: await response.json() });
        // The service has the bill; the answer never reaches the page.
        if (attempts.length === 1) return route.abort('connectionreset');
        return route.fulfill({ response });
      });
      try {
        const post = page.getByRole('button', { name: 'Post invoice' });
        await post.click();
        await page.getByRole('alert').filter({ hasText: 'Cannot reach the Corvandel server. Check your connection.' }).waitFor();
        await page.getByRole('heading', { name: 'New wholesale invoice' }).waitFor();
        assert.equal(attempts.length, 1);
        assert.equal(attempts[0].status, 201, JSON.stringify(attempts[0].body));

        await post.click();
        await page.getByText(`Invoice ${attempts[0].body.documentNo} posted`).waitFor();
        await page.waitForURL((url) => url.pathname === `/sales/invoices/${attempts[0].body.id}`);
      } finally {
        await page.unroute(isCreate);
      }
      assert.equal(attempts.length, 2);
      assert.ok(attempts[0].key, 'the post carries an idempotency key');
      assert.equal(attempts[1].key, attempts[0].key);
      assert.equal(attempts[1].body.id, attempts[0].body.id);

      const countAfter = (await expectStatus(service, token, 'GET', '/sales-invoices?size=1')).totalItems;
      assert.equal(countAfter, countBefore + 1);
    });
  });

  it('cancels an unpaid posted invoice and puts its stock back', async () => {
    const stockBefore = await available(metformin.id);
    const invoice = await service.request('POST', '/sales-invoices', {
      token,
      headers: { 'Idempotency-Key': randomUUID() },
      body: {
        invoiceType: 'WHOLESALE', warehouseId, customerId: customer.id, customerName: null, customerPhone: null,
        invoiceDate: null, notes: null, whatsappPreference: 'DEFAULT', post: true, payments: [],
        items: [
          { productId: metformin.id, packingId: null, batchId: null, quantity: '20', freeQuantity: null, rate: null, discountPct: null },
        ],
      },
    });
    assert.equal(invoice.status, 201, JSON.stringify(invoice.body));
    assert.equal(await available(metformin.id), stockBefore - 20);

    await screenshotOnFailure(page, 'sales-cancel', async () => {
      await openInvoice(invoice.body.id, invoice.body.documentNo);
      await page.getByRole('button', { name: 'Cancel invoice' }).click();
      const dialog = page.getByRole('dialog', { name: `Cancel ${invoice.body.documentNo}?` });
      await dialog.waitFor();
      const confirm = dialog.getByRole('button', { name: 'Cancel invoice' });
      assert.equal(await confirm.isDisabled(), true, 'a cancellation needs a reason');
      await dialog.getByLabel(/^Reason/).fill('  Customer changed the order  ');
      await confirm.click();
      await page.getByText('Invoice cancelled').waitFor();
      await dialog.waitFor({ state: 'detached' });
      await page
        .getByText('Cancelled: Customer changed the order. Stock was returned and the customer balance reversed.', { exact: true })
        .waitFor();
      assert.equal(await page.getByRole('button', { name: 'Cancel invoice' }).count(), 0);
    });
    const stored = await expectStatus(service, token, 'GET', `/sales-invoices/${invoice.body.id}`);
    assert.deepEqual([stored.status, stored.cancelReason], ['CANCELLED', 'Customer changed the order']);
    assert.equal(await available(metformin.id), stockBefore);
  });

  it('opens the service PDF of an invoice from its view', async (t) => {
    assert.ok(bill.id, 'the wholesale bill was posted');
    // A service built without its PDF route answers 404 for an invoice it has: nothing to open.
    const probe = await fetch(`${service.origin}/api/v1/sales-invoices/${bill.id}/pdf`, {
      headers: { Authorization: `Bearer ${token}` },
    });
    await probe.arrayBuffer();
    if (probe.status === 404) {
      t.skip('this service build has no GET /sales-invoices/{id}/pdf route');
      return;
    }
    await screenshotOnFailure(page, 'sales-pdf', async () => {
      await openInvoice(bill.id, bill.documentNo);
      const fetched = page.waitForResponse((response) => new URL(response.url()).pathname === `/api/v1/sales-invoices/${bill.id}/pdf`);
      const opened = page.waitForEvent('popup');
      await page.getByRole('button', { name: 'PDF', exact: true }).click();
      const [response, popup] = await Promise.all([fetched, opened]);
      assert.equal(response.status(), 200);
      assert.match(response.headers()['content-type'] ?? '', /^application\/pdf/);
      const bytes = await response.body();
      assert.equal(bytes.subarray(0, 5).toString('latin1'), '%PDF-');
      await popup.waitForURL(/^blob:/);
      await popup.close();
      const pdf = path.join(SCREENSHOTS, 'sales-service-invoice.pdf');
      writeFileSync(pdf, bytes);
      firstPageAsPng(pdf);
      assert.equal(await page.getByRole('alert').count(), 0);
    });
  });
});
