// The billing workstation driven from the keyboard alone, as at a counter with a barcode scanner:
// after the page opens no mouse event is sent. Scans merge into one line, + and − step the
// selected line, cash taken shows the change, F8 posts and prints, F9 reprints, F10 clears, F6
// switches the bill type, and the help dialog holds F8 back.
import assert from 'node:assert/strict';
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
  workspace,
} from './harness.mjs';

const CREATE_PATH = '/api/v1/sales-invoices';
const money = (value) => Number(value).toFixed(2);

/** Records, in every window of the page, the HTML handed to a hidden print frame and each print() call. */
function recordPrinting() {
  if (window !== window.top) {
    window.print = () => window.top.__printCalls.push(document.title);
    return;
  }
  window.__printed = [];
  window.__printCalls = [];
  new MutationObserver((changes) => {
    for (const change of changes) {
      for (const node of change.addedNodes) {
        if (node instanceof HTMLIFrameElement && node.getAttribute('aria-hidden') === 'true') window.__printed.push(node.srcdoc);
      }
    }
  }).observe(document, { childList: true, subtree: true });
}

/** Requests whose method and path match, as the page sends them. */
function recordRequests(page, method, pathname) {
  const seen = [];
  page.on('request', (request) => {
    if (request.method() === method && new URL(request.url()).pathname === pathname) seen.push(request);
  });
  return seen;
}

describe('billing workstation by keyboard', () => {
  let service;
  let browser;
  let page;
  let token;
  const account = workspace();
  // Retail bills are priced at MRP, tax included: two tablets at ₹59 make ₹118.00 exactly.
  const paracetamol = { id: '', name: 'Paracetamol', strength: '650 mg', mrp: '59', sellingPrice: '50', gst: 'GST 12%', barcodes: ['8901030865278'] };
  const barcode = paracetamol.barcodes[0];
  let customer;

  const scanBox = () => page.getByRole('combobox', { name: 'Scan barcode or search (F2)' });
  const quantity = (row) => page.getByLabel(`Qty, row ${row}`, { exact: true });
  const total = () => page.locator('section[aria-label="Total"] [aria-live]');
  const billType = () => page.getByLabel('Bill type (F6)');
  const scanHasFocus = () => page.waitForFunction(() => document.activeElement?.getAttribute('role') === 'combobox');

  async function untilValue(locator, value) {
    await page.waitForFunction(([element, expected]) => element.value === expected, [await locator.elementHandle(), value]);
  }

  /** Types the code with a scanner's pace between characters and ends it with Enter. */
  async function scan(code) {
    await page.keyboard.type(code, { delay: 5 });
    await page.keyboard.press('Enter');
  }

  before(async () => {
    service = await startService();
    await registerThroughApi(service, account);
    token = (await loginThroughApi(service, account)).accessToken;
    await stockedProducts(service, token, [paracetamol]);
    customer = await createCustomer(service, token, 'Shree Medicals');

    browser = await launchBrowser();
    page = await openSignedIn(browser, service, account);
    await page.addInitScript(recordPrinting);
    await page.goto('/billing');
    await page.getByRole('heading', { name: 'Billing workstation' }).waitFor();
    // The scan box has the cursor from the start: the scanner can type at once.
    await scanHasFocus();
  });

  after(async () => {
    await browser?.close();
    await service?.dispose();
  });

  it('merges three scans, steps the line, shows the change and posts, prints and reprints', async () => {
    await screenshotOnFailure(page, 'workstation-cash-bill', async () => {
      for (const expected of ['1', '2', '3']) {
        await scan(barcode);
        await untilValue(quantity(1), expected);
        assert.equal(await scanBox().inputValue(), '', 'each scan leaves the box empty for the next');
      }
      assert.equal(await quantity(2).count(), 0, 'one line for three scans of one product');

      // The empty scan box sends + and − to the selected line; a line never drops below 1.
      for (const [key, expected] of [['-', '2'], ['-', '1'], ['-', '1'], ['+', '2']]) {
        await page.keyboard.press(key);
        await untilValue(quantity(1), expected);
      }
      await total().filter({ hasText: /^₹118\.00$/ }).waitFor();

      await page.keyboard.press('F4');
      await page.keyboard.type('200');
      await page.getByText('Change ₹82.00', { exact: true }).waitFor();
      const post = page.getByRole('button', { name: 'Post bill (F8)' });
      await page.waitForFunction((button) => !button.disabled, await post.elementHandle());

      const posted = page.waitForResponse(
        (response) => new URL(response.url()).pathname === CREATE_PATH && response.request().method() === 'POST',
      );
      await page.keyboard.press('F8');
      const answer = await (await posted).json();
      await page.getByRole('status').filter({ hasText: `Bill ${answer.documentNo} posted · return ₹82.00` }).waitFor();
      await page.getByText('Scan a product to start the bill.').waitFor();
      await page.getByText(`Last bill ${answer.documentNo} · ₹118.00`).waitFor();
      const stored = await expectStatus(service, token, 'GET', `/sales-invoices/${answer.id}`);
      assert.deepEqual(
        [stored.invoiceType, money(stored.totalAmount), stored.payments.map((payment) => [payment.mode, money(payment.amount)])],
        ['RETAIL', '118.00', [['CASH', '118.00']]],
      );
      assert.deepEqual(stored.items.map((line) => Number(line.quantity)), [2]);

      // The counter prints on its own after posting; F9 sends the same bill to the printer again.
      await page.waitForFunction(() => window.__printCalls.length === 1);
      // Printing borrows the focus; the next scan must still land in the scan box.
      await scanHasFocus();
      await page.keyboard.press('F9');
      await page.waitForFunction(() => window.__printCalls.length === 2);
      await scanHasFocus();
      const printed = await page.evaluate(() => window.__printed);
      assert.equal(printed.length, 2);
      assert.equal(printed[1], printed[0]);
      assert.ok(printed[1].includes(answer.documentNo));
      assert.equal(await page.getByRole('alert').count(), 0);
    });
  });

  it('clears the bill with F10 only once the cashier confirms', async () => {
    await screenshotOnFailure(page, 'workstation-clear', async () => {
      await scan(barcode);
      await untilValue(quantity(1), '1');
      const questions = [];
      const answerNext = (accept) =>
        page.once('dialog', (dialog) => {
          questions.push(dialog.message());
          void (accept ? dialog.accept() : dialog.dismiss());
        });

      answerNext(false);
      await page.keyboard.press('F10');
      assert.deepEqual(questions, ['Clear this bill?']);
      assert.equal(await quantity(1).inputValue(), '1', 'a declined clear keeps the bill');

      answerNext(true);
      await page.keyboard.press('F10');
      await page.getByText('Scan a product to start the bill.').waitFor();
      assert.deepEqual(questions, ['Clear this bill?', 'Clear this bill?']);
      await scanHasFocus();
    });
  });

  it('switches the bill type with F6 and drops the chosen customer', async () => {
    await screenshotOnFailure(page, 'workstation-switch', async () => {
      assert.equal(await billType().inputValue(), 'RETAIL');
      await page.keyboard.press('F6');
      await untilValue(billType(), 'WHOLESALE');
      const customerBox = page.getByRole('combobox', { name: /^Customer \(F3\)/ });
      await customerBox.waitFor();

      await page.keyboard.press('F3');
      await page.waitForFunction((element) => document.activeElement === element, await customerBox.elementHandle());
      await page.keyboard.type(customer.name.slice(0, 5));
      await page.getByRole('option', { name: new RegExp(`^${customer.name}`) }).waitFor();
      await page.keyboard.press('ArrowDown');
      await page.keyboard.press('Enter');
      await untilValue(customerBox, `${customer.name} (${customer.code})`);

      await page.keyboard.press('F6');
      await untilValue(billType(), 'RETAIL');
      await page.getByLabel('Customer name (F3)').waitFor();
      await scanHasFocus();
      await page.keyboard.press('F6');
      await untilValue(billType(), 'WHOLESALE');
      assert.equal(await page.getByLabel(/^Customer \(F3\)/).inputValue(), '', 'the customer went with the switch');

      await page.keyboard.press('F6');
      await untilValue(billType(), 'RETAIL');
    });
  });

  it('holds F8 back while the shortcuts are open, and posts once they are closed', async () => {
    await screenshotOnFailure(page, 'workstation-help', async () => {
      const creates = recordRequests(page, 'POST', CREATE_PATH);
      await page.keyboard.press('F2');
      await scan(barcode);
      await untilValue(quantity(1), '1');
      const post = page.getByRole('button', { name: 'Post bill (F8)' });
      await page.waitForFunction((button) => !button.disabled, await post.elementHandle());

      await page.keyboard.press('F1');
      const help = page.getByRole('dialog', { name: 'Keyboard shortcuts' });
      await help.waitFor();
      await help.getByText('Show these shortcuts').waitFor();
      await page.keyboard.press('F8');
      await page.keyboard.press('Control+Enter');
      // Long enough for a post to leave, had either key started one.
      await page.waitForTimeout(500);
      assert.equal(creates.length, 0);

      await page.keyboard.press('F1');
      await help.waitFor({ state: 'detached' });
      await scanHasFocus();
      const posted = page.waitForResponse(
        (response) => new URL(response.url()).pathname === CREATE_PATH && response.request().method() === 'POST',
      );
      await page.keyboard.press('F8');
      const answer = await (await posted).json();
      assert.equal(creates.length, 1);
      // Nothing typed on a retail cash bill: paid in full, nothing to hand back.
      await page.getByRole('status').filter({ hasText: new RegExp(`^Bill ${answer.documentNo} posted$`) }).waitFor();
    });
  });
});
