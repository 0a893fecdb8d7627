// Offline drafts against the real service: drafts written and a slip printed while the service is
// down, sent exactly once when it is back and opened for review; and a send whose answer is lost
// on the way back, which stays pending until the next sync and still makes one invoice draft.
import assert from 'node:assert/strict';
import http from 'node:http';
import { after, before, describe, it } from 'node:test';
import {
  createCustomer,
  expectStatus,
  launchBrowser,
  loginThroughApi,
  openSignedIn,
  registerThroughApi,
  screenshotOnFailure,
  serveBuildFromDisk,
  startService,
  stockedProducts,
  workspace,
} from './harness.mjs';

const CREATE_PATH = '/api/v1/sales-invoices';
const PENDING = 'Pending · not finalized';
const SYNCED = 'Synced · awaiting review, not finalized';
const UNREACHABLE = 'Cannot reach the Corvandel server. Check your connection.';

/** Makes printing observable without a dialog: each slip frame's print() records its title. */
function recordPrinting() {
  if (window === window.top) {
    window.__printed = [];
    return;
  }
  window.print = () => window.top.__printed.push(document.title);
}

/** The sales-invoice creates the page sends, with their idempotency keys. */
function recordCreates(page) {
  const keys = [];
  page.on('request', (request) => {
    if (request.method() === 'POST' && new URL(request.url()).pathname === CREATE_PATH) {
      keys.push(request.headers()['idempotency-key']);
    }
  });
  return keys;
}

const HOP_BY_HOP = new Set(['connection', 'keep-alive', 'proxy-connection', 'transfer-encoding', 'upgrade']);
const endToEnd = (headers) => Object.fromEntries(Object.entries(headers).filter(([name]) => !HOP_BY_HOP.has(name)));

/**
 * An HTTP proxy in front of the service. Every request is forwarded and answered in full, except
 * that `dropAnswer(exchange, exchanges)` can decide, once the service has answered, to close the
 * client's connection before the answer's body. `exchanges` lists what passed through, with the
 * service's answers.
 */
async function startProxy(service, dropAnswer) {
  const target = new URL(service.origin);
  const exchanges = [];
  const server = http.createServer((request, response) => {
    const body = [];
    request.on('data', (chunk) => body.push(chunk));
    request.on('end', () => {
      const upstream = http.request(
        { host: target.hostname, port: target.port, method: request.method, path: request.url, headers: endToEnd(request.headers) },
        (answer) => {
          const parts = [];
          answer.on('data', (chunk) => parts.push(chunk));
          answer.on('end', () => {
            const payload = Buffer.concat(parts);
            const exchange = {
              method: request.method,
              path: new URL(request.url, 'http://proxy').pathname,
              key: request.headers['idempotency-key'],
              status: answer.statusCode,
              body: payload.toString('utf8'),
            };
            exchanges.push(exchange);
            if (dropAnswer(exchange, exchanges)) {
              // Cut after the head: a connection closed before any answer byte is re-sent by the
              // browser itself when it was a reused keep-alive one, and the loss would not show.
              const head = `HTTP/1.1 ${answer.statusCode} ${http.STATUS_CODES[answer.statusCode]}\r\n`;
              request.socket.end(`${head}Content-Type: application/json\r\nContent-Length: ${payload.length}\r\n\r\n`);
              return;
            }
            response.writeHead(answer.statusCode, { ...endToEnd(answer.headers), 'content-length': payload.length });
            response.end(payload);
          });
        },
      );
      upstream.on('error', () => request.socket.destroy());
      upstream.end(Buffer.concat(body));
    });
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  return {
    origin: `http://127.0.0.1:${server.address().port}`,
    exchanges,
    close: () =>
      new Promise((resolve) => {
        server.closeAllConnections();
        server.close(resolve);
      }),
  };
}

describe('offline drafts', () => {
  let service;
  let browser;
  let token;
  let customer;
  const account = workspace();
  const paracetamol = { id: '', name: 'Paracetamol', strength: '500 mg', mrp: '20', sellingPrice: '15', gst: 'GST 12%' };
  const azithromycin = { id: '', name: 'Azithromycin', strength: '250 mg', mrp: '120', sellingPrice: '90', gst: 'GST 12%' };

  before(async () => {
    service = await startService();
    await registerThroughApi(service, account);
    token = (await loginThroughApi(service, account)).accessToken;
    await stockedProducts(service, token, [paracetamol, azithromycin]);
    customer = await createCustomer(service, token, 'Shree Medicals');
    browser = await launchBrowser();
  });

  after(async () => {
    await browser?.close();
    await service?.dispose();
  });

  /** The workspace's unposted invoices, each read in full. */
  async function invoiceDrafts() {
    const list = await expectStatus(service, token, 'GET', '/sales-invoices?status=DRAFT&size=100');
    return Promise.all(list.items.map((item) => expectStatus(service, token, 'GET', `/sales-invoices/${item.id}`)));
  }

  const card = (page, text) => page.getByRole('article').filter({ hasText: text });
  const shortIdOf = async (draftCard) => (await draftCard.getAttribute('aria-label')).replace(/^Draft /, '');

  /** Opens the editor, fills it and saves; `customerName` is for a walk-in, `customerOption` picks an account. */
  async function writeDraft(page, { customerName, customerOption, search, product, quantity, notes }) {
    await page.getByRole('button', { name: 'New draft' }).click();
    const dialog = page.getByRole('dialog', { name: 'New offline draft' });
    await dialog.waitFor();
    if (customerOption) await dialog.getByLabel('Account customer (wholesale)').selectOption({ label: customerOption });
    if (customerName) await dialog.getByLabel('Customer name').fill(customerName);
    await dialog.getByLabel('Add product').fill(search);
    const matches = dialog.getByRole('list', { name: 'Matching products' }).getByRole('button');
    await matches.first().waitFor();
    assert.equal(await matches.count(), 1, `one product matches "${search}"`);
    await matches.first().click();
    await dialog.getByLabel(`Quantity of ${product}`).fill(quantity);
    if (notes) await dialog.getByLabel('Notes').fill(notes);
    await dialog.getByRole('button', { name: 'Save draft' }).click();
    await dialog.waitFor({ state: 'detached' });
  }

  it('keeps drafts and a printed slip while the service is down, then sends each once after Reconnect', async () => {
    const page = await openSignedIn(browser, service, account);
    await screenshotOnFailure(page, 'offline-drafts-reconnect', async () => {
      await page.addInitScript(recordPrinting);
      const creates = recordCreates(page);
      const strip = page.getByRole('status').filter({ hasText: 'drafts not yet on the server' });

      await page.goto('/offline-drafts');
      await strip.filter({ hasText: 'Connected' }).filter({ hasText: /catalog saved .+ \(2 products\)$/ }).waitFor();

      await service.stop();
      const stopServing = await serveBuildFromDisk(page.context(), service);
      await page.goto('/');
      const reconnect = page.getByRole('button', { name: 'Reconnect' });
      await reconnect.waitFor();
      await page.getByRole('heading', { name: 'Offline drafts' }).waitFor();
      await strip.filter({ hasText: /^Offline: drafts only\s*Saved on this device; will sync when online\s*0 drafts not yet on the server · .+ \(2 products\)$/ }).waitFor();

      // Part of the name, in another case, finds the product; the walk-in is a retail sale.
      await writeDraft(page, { customerName: 'Ravi Kumar', search: 'CETAM', product: 'Paracetamol 500 mg', quantity: '3' });
      await page.getByText('Saved on this device; will sync when online').first().waitFor();
      await writeDraft(page, {
        customerOption: customer.name,
        search: 'azith',
        product: 'Azithromycin 250 mg',
        quantity: '2',
        notes: 'Deliver before noon',
      });
      await strip.filter({ hasText: '2 drafts not yet on the server' }).waitFor();

      const walkIn = card(page, 'Ravi Kumar');
      const wholesale = card(page, customer.name);
      for (const draftCard of [walkIn, wholesale]) {
        await draftCard.getByText(PENDING).waitFor();
        await draftCard.getByRole('button', { name: 'Edit' }).waitFor();
      }
      assert.match(await walkIn.innerText(), /Paracetamol 500 mg\s*× 3/);
      assert.match(await wholesale.innerText(), /Azithromycin 250 mg\s*× 2/);
      const walkInId = await shortIdOf(walkIn);
      const wholesaleId = await shortIdOf(wholesale);

      await walkIn.getByRole('button', { name: 'Print slip' }).click();
      const reference = `OD-${walkInId.toUpperCase()}`;
      assert.match(reference, /^OD-[0-9A-F]{8}$/);
      await walkIn.getByText(`Slip ref ${reference} · printed 1×`, { exact: true }).waitFor();
      await walkIn.getByRole('button', { name: 'Reprint slip' }).waitFor();
      assert.deepEqual(await page.evaluate(() => window.__printed), [`${reference} provisional`]);
      assert.equal(await wholesale.getByText(/^Slip ref OD-[0-9A-F]{8}$/).count(), 1, 'the other slip was not printed');
      assert.deepEqual(creates, [], 'nothing is sent while offline');

      await service.start();
      await stopServing();
      await reconnect.click();
      await page.getByRole('navigation', { name: 'Main' }).waitFor();
      await page.getByRole('link', { name: '2 offline drafts pending' }).click();
      await page.waitForURL((url) => url.pathname === '/offline-drafts');
      await walkIn.getByText(SYNCED).waitFor();
      await wholesale.getByText(SYNCED).waitFor();
      await strip.filter({ hasText: '0 drafts not yet on the server' }).waitFor();
      await walkIn.getByText(`Slip ref ${reference} · printed 1×`, { exact: true }).waitFor();
      assert.equal(await walkIn.getByRole('button', { name: 'Edit' }).count(), 0);

      // One request each, in the order the drafts were first saved, each under its own key.
      assert.equal(creates.length, 2, JSON.stringify(creates));
      assert.ok(creates[0].startsWith(`offline-${walkInId}`), creates[0]);
      assert.ok(creates[1].startsWith(`offline-${wholesaleId}`), creates[1]);

      token = (await loginThroughApi(service, account)).accessToken;
      const drafts = await invoiceDrafts();
      assert.equal(drafts.length, 2, JSON.stringify(drafts.map((draft) => draft.notes)));
      const madeFrom = (id) => drafts.find((draft) => draft.notes.startsWith(`Offline draft ${id} prepared `));
      const retail = madeFrom(walkInId);
      const onAccount = madeFrom(wholesaleId);
      assert.ok(retail && onAccount, JSON.stringify(drafts.map((draft) => draft.notes)));
      assert.deepEqual([retail.invoiceType, retail.customerName], ['RETAIL', 'Ravi Kumar']);
      assert.deepEqual([onAccount.invoiceType, String(onAccount.customerId)], ['WHOLESALE', String(customer.id)]);
      assert.ok(onAccount.notes.endsWith(' · Deliver before noon'), onAccount.notes);

      await wholesale.getByRole('button', { name: 'Review & post' }).click();
      await page.waitForURL((url) => url.pathname === `/sales/invoices/${onAccount.id}`);
      await page.getByRole('heading', { level: 1, name: 'Draft sales invoice' }).waitFor();
      await page.waitForFunction(
        ([element, expected]) => element.value.startsWith(expected),
        [await page.getByLabel('Notes').elementHandle(), `Offline draft ${wholesaleId} prepared `],
      );
    }).finally(() => page.context().close());
  });

  it('keeps a draft whose answer was lost pending, and Sync now makes it one invoice draft', async () => {
    const draftsBefore = (await invoiceDrafts()).length;
    // The service makes the invoice draft; its answer never reaches the page.
    const proxy = await startProxy(
      service,
      (exchange, exchanges) =>
        exchange.method === 'POST' &&
        exchange.path === CREATE_PATH &&
        exchanges.filter((seen) => seen.method === 'POST' && seen.path === CREATE_PATH).length === 1,
    );
    const page = await openSignedIn(browser, { origin: proxy.origin }, account);
    try {
      await screenshotOnFailure(page, 'offline-drafts-lost-answer', async () => {
        const creates = () => proxy.exchanges.filter((seen) => seen.method === 'POST' && seen.path === CREATE_PATH);
        await page.goto('/offline-drafts');
        await page.getByRole('status').filter({ hasText: '(2 products)' }).waitFor();

        await writeDraft(page, { customerName: 'Meena Shah', search: 'para', product: 'Paracetamol 500 mg', quantity: '4' });
        await page.getByText('Draft saved; syncing').first().waitFor();
        const draftCard = card(page, 'Meena Shah');
        await draftCard.getByText(UNREACHABLE).waitFor();
        await draftCard.getByText(PENDING).waitFor();
        assert.equal(await draftCard.getByRole('button', { name: 'Edit' }).count(), 0, 'a draft that may be on the server is not editable');
        assert.equal(await draftCard.getByRole('button', { name: 'Delete draft' }).count(), 1);
        assert.equal(creates().length, 1);
        assert.equal(creates()[0].status, 201, creates()[0].body);

        await page.getByRole('button', { name: 'Sync now' }).click();
        await draftCard.getByText(SYNCED).waitFor();
        assert.equal(await draftCard.getByText(UNREACHABLE).count(), 0);

        const shortId = await shortIdOf(draftCard);
        const [first, second] = creates();
        assert.equal(creates().length, 2);
        assert.ok(first.key.startsWith(`offline-${shortId}`), first.key);
        assert.equal(second.key, first.key);
        assert.equal(JSON.parse(second.body).id, JSON.parse(first.body).id);

        const drafts = await invoiceDrafts();
        assert.equal(drafts.length, draftsBefore + 1);
        assert.equal(drafts.filter((draft) => draft.notes.startsWith(`Offline draft ${shortId} prepared `)).length, 1);
      });
    } finally {
      await page.context().close();
      await proxy.close();
    }
  });
});
