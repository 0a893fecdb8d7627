// Administration against the real service: the dashboard of a user limited to one branch and its
// 14-day chart (and a single day's), a posted invoice sent on WhatsApp through a fake Graph API on
// loopback that reaches "Delivered" only through a signed receipt, and the bell's count falling
// when a notification is read; the audit trail of what happened, filtered and checked.
import assert from 'node:assert/strict';
import { createHmac, randomUUID } from 'node:crypto';
import { createServer } from 'node:http';
import { after, before, describe, it } from 'node:test';
import {
  Service,
  createCustomer,
  expectStatus,
  launchBrowser,
  loginThroughApi,
  openSignedIn,
  registerThroughApi,
  screenshotOnFailure,
  stockedProducts,
  utcDay,
  workspace,
} from './harness.mjs';

const PHONE_NUMBER_ID = '106540352242922';
const APP_SECRET = 'e2e-app-secret';
const VERIFY_TOKEN = 'e2e-verify-token';

/** The Graph API as the service uses it: number check, media upload, message. */
async function startFakeGraph() {
  const messages = [];
  const server = createServer((request, response) => {
    let body = '';
    request.on('data', (chunk) => (body += chunk));
    request.on('end', () => {
      const reply = (json) => {
        response.writeHead(200, { 'Content-Type': 'application/json' });
        response.end(JSON.stringify(json));
      };
      if (request.method === 'GET') return reply({ display_phone_number: '+91 98200 00000', verified_name: 'Asha', id: PHONE_NUMBER_ID });
      if (request.url.endsWith('/media')) return reply({ id: 'media-1' });
      messages.push(body);
      return reply({ messaging_product: 'whatsapp', messages: [{ id: `wamid.e2e.${messages.length}` }] });
    });
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  return { url: `http://127.0.0.1:${server.address().port}/v21.0`, messages, close: () => new Promise((resolve) => server.close(resolve)) };
}

function receipt(waId, status) {
  return JSON.stringify({
    object: 'whatsapp_business_account',
    entry: [{ id: '1', changes: [{ field: 'messages', value: { messaging_product: 'whatsapp', metadata: { phone_number_id: PHONE_NUMBER_ID }, statuses: [{ id: waId, status, timestamp: '1736900000', recipient_id: '919822012345' }] } }] }],
  });
}

async function until(check, what, timeoutMs = 20_000) {
  const deadline = Date.now() + timeoutMs;
  for (;;) {
    const value = await check();
    if (value) return value;
    if (Date.now() > deadline) throw new Error(`timed out waiting for ${what}`);
    await new Promise((resolve) => setTimeout(resolve, 250));
  }
}

describe('administration', () => {
  let graph;
  let service;
  let browser;
  let token;
  const account = workspace();
  const product = { id: '', name: 'Cetirizine', strength: '10 mg', mrp: '40', sellingPrice: '35', gst: 'GST 12%' };
  let customer;
  let mainWarehouse;
  let nashikWarehouse;
  let invoice;

  const sell = (warehouseId, quantity) =>
    expectStatus(service, token, 'POST', '/sales-invoices', {
      invoiceType: 'WHOLESALE', warehouseId, customerId: customer.id, customerName: null, customerPhone: null,
      invoiceDate: null, notes: null, whatsappPreference: 'NEVER', post: true, payments: [],
      items: [{ productId: product.id, packingId: null, batchId: null, quantity, freeQuantity: null, rate: null, discountPct: null }],
    }, [201], { 'Idempotency-Key': randomUUID() });

  before(async () => {
    graph = await startFakeGraph();
    service = await new Service({ args: ['--whatsapp-graph-url', graph.url], env: { CVL_WHATSAPP_VERIFY_TOKEN: VERIFY_TOKEN } }).start();
    await registerThroughApi(service, account);
    token = (await loginThroughApi(service, account)).accessToken;
    mainWarehouse = await stockedProducts(service, token, [product]);
    customer = await createCustomer(service, token, 'Shree Medicals');

    const branch = await expectStatus(service, token, 'POST', '/branches', {
      code: 'NSK', name: 'Nashik', gstin: null, stateCode: '27', state: 'Maharashtra', addressLine1: null, addressLine2: null,
      city: 'Nashik', pincode: null, phone: null, email: null,
    });
    const warehouse = await expectStatus(service, token, 'POST', '/warehouses', {
      branchId: branch.id, code: 'NSK-W', name: 'Nashik store', addressLine1: null, addressLine2: null, city: null, pincode: null,
    });
    nashikWarehouse = warehouse.id;
    await expectStatus(service, token, 'POST', '/stock-adjustments', {
      warehouseId: nashikWarehouse, adjustmentType: 'OPENING', reason: 'Opening stock',
      items: [{ productId: product.id, batchNo: 'NSK-1', expiryDate: utcDay(700), mfgDate: null, mrp: product.mrp, unitCost: '1', quantity: '100' }],
    });
    invoice = await sell(mainWarehouse, '10');
    await sell(mainWarehouse, '4');
    await sell(nashikWarehouse, '3');

    const role = await expectStatus(service, token, 'POST', '/roles', {
      code: 'NASHIK_VIEW', name: 'Nashik view', description: null, permissions: ['DASHBOARD_VIEW', 'NOTIFICATION_VIEW'],
    });
    await expectStatus(service, token, 'POST', '/users', {
      fullName: 'Nashik Manager', username: 'nashik', email: `nashik.${account.tenantCode}@example.in`, phone: null,
      roleIds: [role.id], branchIds: [branch.id], warehouseIds: [], defaultBranchId: branch.id, defaultWarehouseId: null,
      password: 'Secret123',
    });
    browser = await launchBrowser();
  });

  after(async () => {
    await browser?.close();
    await service?.dispose();
    await graph?.close();
  });

  it('shows a user of one branch only its figures, and draws the chart for 14 days and for one', async () => {
    const owner = await openSignedIn(browser, service, account);
    await screenshotOnFailure(owner, 'admin-dashboard', async () => {
      const today = owner.getByRole('link', { name: /Sales today/ });
      await today.getByText('3 invoice(s)').waitFor();
      await owner.getByRole('combobox', { name: 'Branch' }).waitFor();
      const chart = owner.getByRole('img', { name: 'Daily sales for the last 14 days' });
      assert.equal(await chart.locator('[data-point]').count(), 14);
      assert.equal(await chart.locator('[data-point]').last().getAttribute('cx'), '544');
      assert.equal(await chart.locator('[data-point]').first().getAttribute('cx'), '16');

      // A trend of one day puts its point in the middle.
      await owner.route('**/api/v1/dashboard*', async (route) => {
        const answer = await route.fetch();
        const figures = await answer.json();
        await route.fulfill({ response: answer, json: { ...figures, salesTrend: figures.salesTrend.slice(-1) } });
      });
      await owner.reload();
      await chart.locator('[data-point]').first().waitFor();
      assert.equal(await chart.locator('[data-point]').count(), 1);
      assert.equal(await chart.locator('[data-point]').getAttribute('cx'), '280');
    });
    await owner.context().close();

    const manager = await openSignedIn(browser, service, account, { username: 'nashik', password: 'Secret123' });
    await screenshotOnFailure(manager, 'admin-dashboard-branch', async () => {
      const today = manager.getByRole('link', { name: /Sales today/ });
      await today.getByText('1 invoice(s)').waitFor();
      const performance = manager.getByRole('heading', { name: 'Branch performance (month)' }).locator('xpath=ancestor::section');
      await performance.getByRole('cell', { name: 'Nashik' }).waitFor();
      assert.equal(await performance.getByRole('row').count(), 2);  // the header and Nashik
      assert.equal(await manager.getByRole('combobox', { name: 'Branch' }).count(), 0);
    });
    await manager.context().close();
  });

  it('sends a posted invoice on WhatsApp and shows it delivered only after a signed receipt', async () => {
    await expectStatus(service, token, 'PUT', '/whatsapp/settings', {
      enabled: true, autoSend: false, phoneNumberId: PHONE_NUMBER_ID, businessAccountId: '102290129340398',
      templateName: 'invoice_pdf', templateLanguage: 'en', accessToken: 'EAAG-e2e-token', appSecret: APP_SECRET,
    });
    const verified = await expectStatus(service, token, 'POST', '/whatsapp/settings/verify');
    assert.equal(verified.live, true, JSON.stringify(verified));

    const page = await openSignedIn(browser, service, account);
    await screenshotOnFailure(page, 'admin-whatsapp', async () => {
      await page.goto(`/sales/invoices/${invoice.id}`);
      await page.getByRole('button', { name: 'Send via WhatsApp' }).click();
      const dialog = page.getByRole('dialog', { name: 'Send invoice on WhatsApp' });
      await dialog.getByRole('checkbox').check();
      await dialog.getByRole('button', { name: 'Send' }).click();
      await page.getByText(/^Accepted by WhatsApp/).waitFor({ timeout: 20_000 });
      assert.equal(graph.messages.length, 1);
      const waId = 'wamid.e2e.1';

      // Unsigned, or signed with another secret: refused, and nothing moves.
      const webhook = (body, signature) =>
        fetch(`${service.origin}/api/v1/public/whatsapp/webhook`, {
          method: 'POST',
          headers: { 'Content-Type': 'application/json', ...(signature && { 'X-Hub-Signature-256': signature }) },
          body,
        });
      const delivered = receipt(waId, 'delivered');
      assert.equal((await webhook(delivered)).status, 401);
      const forged = `sha256=${createHmac('sha256', 'not-the-secret').update(delivered).digest('hex')}`;
      assert.equal((await webhook(delivered, forged)).status, 401);
      const [message] = await expectStatus(service, token, 'GET', `/sales-invoices/${invoice.id}/whatsapp`);
      assert.equal(message.status, 'ACCEPTED');

      const signed = `sha256=${createHmac('sha256', APP_SECRET).update(delivered).digest('hex')}`;
      assert.equal((await webhook(delivered, signed)).status, 200);
      await page.getByText(/^Delivered ·/).waitFor({ timeout: 15_000 });

      const handshake = await fetch(
        `${service.origin}/api/v1/public/whatsapp/webhook?hub.mode=subscribe&hub.verify_token=${VERIFY_TOKEN}&hub.challenge=42`,
      );
      assert.equal(await handshake.text(), '42');
    });
    await page.context().close();
  });

  it('lowers the bell count when a notification is read', async () => {
    // A batch expiring within the near-expiry window: the daily alerts tell the owner of it.
    await expectStatus(service, token, 'POST', '/stock-adjustments', {
      warehouseId: mainWarehouse, adjustmentType: 'OPENING', reason: 'Opening stock',
      items: [{ productId: product.id, batchNo: 'SOON-1', expiryDate: utcDay(30), mfgDate: null, mrp: product.mrp, unitCost: '1', quantity: '5' }],
    });
    await expectStatus(service, token, 'POST', '/notifications/run');
    const unread = (await expectStatus(service, token, 'GET', '/notifications/unread-count')).count;
    assert.ok(unread >= 1, `unread ${unread}`);

    const page = await openSignedIn(browser, service, account);
    await screenshotOnFailure(page, 'admin-bell', async () => {
      await page.getByRole('link', { name: `Notifications, ${unread} unread` }).click();
      await page.getByRole('heading', { name: 'Notifications', level: 1 }).waitFor();
      await page.getByRole('button', { name: 'Mark read' }).first().click();
      await page.getByRole('link', { name: `Notifications, ${unread - 1} unread` }).waitFor();
    });
    await page.context().close();
  });

  it('shows the audit trail of sign-ins and postings, and finds it intact', async () => {
    const refused = await fetch(`${service.origin}/api/v1/auth/login`, {
      method: 'POST',
      headers: { 'Content-Type': 'application/json' },
      body: JSON.stringify({ tenantCode: account.tenantCode, username: 'nashik', password: 'Not-the-pass1', clientType: 'WEB' }),
    });
    assert.equal(refused.status, 401);

    const page = await openSignedIn(browser, service, account);
    await screenshotOnFailure(page, 'admin-audit', async () => {
      await page.getByRole('link', { name: 'Audit trail' }).click();
      await page.getByRole('heading', { name: 'Audit trail', level: 1 }).waitFor();
      await page.getByRole('row', { name: new RegExp(`POSTED.*SALES INVOICE.*${invoice.documentNo}`) }).waitFor();

      await page.getByRole('combobox', { name: 'Action filter' }).selectOption({ label: 'SIGN IN FAILED' });
      const failed = page.getByRole('row', { name: /Nashik Manager \(nashik\).*SIGN IN FAILED.*Wrong password/ });
      await failed.waitFor();
      assert.equal(await page.getByRole('row').count(), 2);  // the header and the one refusal

      await page.getByRole('button', { name: 'Check the trail' }).click();
      await page.getByRole('status').getByText(/^The audit trail is intact: \d+ events checked\.$/).waitFor();
    });
    await page.context().close();
  });
});
