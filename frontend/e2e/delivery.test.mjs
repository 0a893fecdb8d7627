// Delivery against the real service, as a delivery manager and an agent on the road work: a
// route set up in visiting order, its customers' posted invoices planned onto a run, dispatched,
// recorded delivered, partly delivered (the rest comes back with a sales return) and failed, with
// a proof photo taken on a phone-sized screen, and completed; the failed invoice waits for a new
// run. The agent's login sees only its own runs, and the service refuses it another agent's stop.
import assert from 'node:assert/strict';
import { randomUUID } from 'node:crypto';
import { after, before, describe, it } from 'node:test';
import {
  createCustomer,
  createUserWithPermissions,
  expectStatus,
  launchBrowser,
  loginThroughApi,
  openSignedIn,
  registerThroughApi,
  screenshot,
  screenshotOnFailure,
  startService,
  stockedProducts,
  workspace,
} from './harness.mjs';

const escaped = (text) => text.replace(/[.*+?^${}()|[\]\\]/g, '\\$&');
/** A field's label, with or without the required mark. */
const labelled = (text) => new RegExp(`^${escaped(text)}\\W*$`);
// The smallest PNG there is: one transparent pixel.
const PIXEL_PNG = Buffer.from(
  'iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAQAAAC1HAwCAAAAC0lEQVR42mNkYAAAAAYAAjCB0C8AAAAASUVORK5CYII=',
  'base64',
);

describe('delivery', () => {
  let service;
  let browser;
  let token;
  const account = workspace();
  const product = { id: '', name: 'Azithromycin', strength: '500 mg', mrp: '90', sellingPrice: '85', gst: 'GST 12%' };
  const invoices = {};
  const agentLogin = { username: 'ravi', password: 'Agent-Pass-1' };
  const otherLogin = { username: 'sunil', password: 'Agent-Pass-2' };
  let otherRun;

  before(async () => {
    service = await startService();
    await registerThroughApi(service, account);
    token = (await loginThroughApi(service, account)).accessToken;
    const warehouseId = await stockedProducts(service, token, [product]);
    for (const name of ['Apollo Medicals', 'City Pharmacy', 'Sai Clinic', 'Zenith Chemists']) {
      const customer = await createCustomer(service, token, name, { creditLimit: '1000000' });
      const posted = await expectStatus(service, token, 'POST', '/sales-invoices', {
        invoiceType: 'WHOLESALE', warehouseId, customerId: customer.id, customerName: null, customerPhone: null,
        invoiceDate: null, notes: null, whatsappPreference: 'DEFAULT', post: true, payments: [],
        items: [{ productId: product.id, packingId: null, batchId: null, quantity: '10', freeQuantity: null, rate: null, discountPct: null }],
      }, [201], { 'Idempotency-Key': randomUUID() });
      invoices[name] = { ...posted, customerId: customer.id };
    }
    // Two agents, each with a login that only records deliveries.
    const permissions = ['DELIVERY_VIEW', 'DELIVERY_UPDATE'];
    await createUserWithPermissions(service, token, account, { roleCode: 'ROAD_AGENT', permissions, ...agentLogin });
    const other = await service.request('POST', '/roles', {
      token, body: { code: 'ROAD_AGENT_2', name: 'Road agent 2', description: null, permissions },
    });
    assert.equal(other.status, 201);
    await expectStatus(service, token, 'POST', '/users', {
      fullName: 'Sunil Jadhav', username: otherLogin.username, email: `sunil.${account.tenantCode}@example.in`, phone: null,
      roleIds: [other.body.id], branchIds: [], warehouseIds: [], defaultBranchId: null, defaultWarehouseId: null,
      password: otherLogin.password,
    });
    const users = (await expectStatus(service, token, 'GET', '/users?size=200')).items;
    const userId = (username) => users.find((user) => user.username === username).id;
    const agent = (name, username) =>
      expectStatus(service, token, 'POST', '/delivery/agents', { name, phone: '9822000111', userId: userId(username), licenseNo: null, status: 'ACTIVE' });
    await agent('Ravi Patil', agentLogin.username);
    const sunil = await agent('Sunil Jadhav', otherLogin.username);
    await expectStatus(service, token, 'POST', '/delivery/vehicles', { registrationNo: 'MH12AB1234', description: 'Tata Ace', capacityNote: null, status: 'ACTIVE' });
    // Sunil's own run, with Zenith's invoice, on the road.
    otherRun = await expectStatus(service, token, 'POST', '/delivery/orders', {
      branchId: null, routeId: null, agentId: sunil.id, vehicleId: null, deliveryDate: invoices['Zenith Chemists'].invoiceDate,
      notes: null, invoiceIds: [invoices['Zenith Chemists'].id],
    });
    await expectStatus(service, token, 'POST', `/delivery/orders/${otherRun.id}/dispatch`);
    browser = await launchBrowser();
  });

  after(async () => {
    await browser?.close();
    await service?.dispose();
  });

  it('plans a route run, records every outcome with proof on a phone, completes it and keeps agents apart', async () => {
    const page = await openSignedIn(browser, service, account);
    const toast = (text) => page.getByText(text, { exact: true }).first().waitFor();
    await screenshotOnFailure(page, 'delivery-manager', async () => {
      // The route, in visiting order: Sai moved up to the front.
      await page.goto('/delivery/setup');
      await page.getByRole('button', { name: 'Route', exact: true }).click();
      const route = page.getByRole('dialog', { name: 'New route' });
      await route.getByLabel(labelled('Code')).fill('PUNE-E');
      await route.getByLabel(labelled('Name')).fill('Pune East');
      for (const name of ['Apollo Medicals', 'City Pharmacy', 'Sai Clinic']) {
        await route.getByLabel('Add customer').selectOption({ label: name });
        await route.getByRole('button', { name: 'Add stop' }).click();
      }
      await route.getByRole('button', { name: 'Move up' }).nth(2).click();
      await route.getByRole('button', { name: 'Move up' }).nth(1).click();
      await route.getByRole('button', { name: 'Save' }).click();
      await toast('Route saved');

      // Plan the route's run with every listed invoice, in stop order.
      await page.goto('/delivery/orders');
      await page.getByRole('button', { name: 'Plan delivery' }).click();
      const plan = page.getByRole('dialog', { name: 'Plan delivery' });
      await plan.getByLabel('Route').selectOption({ label: 'PUNE-E - Pune East' });
      await plan.getByText('stop 3').waitFor();
      assert.equal(await plan.getByRole('checkbox', { name: `Select ${invoices['Zenith Chemists'].documentNo}` }).count(), 0);
      await plan.getByRole('checkbox', { name: 'Select all' }).check();
      await plan.getByLabel('Agent').selectOption({ label: 'Ravi Patil' });
      await plan.getByLabel('Vehicle').selectOption({ label: 'MH12AB1234' });
      await plan.getByRole('button', { name: 'Create with 3 invoice(s)' }).click();
      await toast('Delivery planned');
      const run = page.getByRole('dialog', { name: /^Delivery DLV\// });
      await run.waitFor();
      const numbers = await run.locator('tbody tr td:nth-child(2)').allInnerTexts();
      assert.deepEqual(numbers, ['Sai Clinic', 'Apollo Medicals', 'City Pharmacy'].map((name) => invoices[name].documentNo));

      await run.getByRole('button', { name: 'Dispatch' }).click();
      await run.getByText('DISPATCHED', { exact: true }).first().waitFor();

      // Stop 1 delivered, stop 2 partly delivered.
      const record = async (index, outcome, fill) => {
        await run.getByRole('button', { name: 'Record' }).nth(index).click();
        const dialog = page.getByRole('dialog', { name: /^Stop \d+: / });
        await dialog.getByLabel('Outcome').selectOption({ label: outcome });
        await fill(dialog);
        await dialog.getByRole('button', { name: 'Save' }).click();
        await dialog.waitFor({ state: 'detached' });
      };
      await record(0, 'Delivered in full', (d) => d.getByLabel(labelled('Received by')).fill('Dr Kale'));
      await record(0, 'Partly delivered', async (d) => {
        await d.getByLabel(labelled('Received by')).fill('Shop boy');
        await d.getByLabel(labelled('What was not delivered and why')).fill('4 strips short-dated, brought back');
      });
      await run.getByText(/Goods brought back from partial or failed stops/).waitFor();
    });

    // The rest of the partial stop goes back into stock with a sales return.
    const partial = await expectStatus(service, token, 'GET', `/sales-invoices/${invoices['Apollo Medicals'].id}`);
    await expectStatus(service, token, 'POST', '/sales-returns', {
      salesInvoiceId: partial.id, reason: 'Short-dated strips', refundMode: null,
      items: [{ salesInvoiceItemId: partial.items[0].id, baseQuantity: '4', resaleable: true, inspectionNote: null }],
    }, [201], { 'Idempotency-Key': randomUUID() });

    // The agent on a phone: only its own run, the last stop failed with a photo.
    const phone = await openSignedIn(browser, service, account, agentLogin);
    await phone.setViewportSize({ width: 375, height: 740 });
    await screenshotOnFailure(phone, 'delivery-agent-phone', async () => {
      await phone.goto('/delivery/orders');
      await phone.getByRole('heading', { name: 'Deliveries' }).waitFor();
      const rows = phone.locator('table tbody tr');
      await rows.first().waitFor();
      assert.equal(await rows.count(), 1, 'the agent sees its own run only');
      assert.equal(await phone.getByText(otherRun.documentNo).count(), 0);
      await rows.first().click();
      const run = phone.getByRole('dialog', { name: /^Delivery DLV\// });
      await run.getByRole('button', { name: 'Record' }).waitFor();
      const [scrollWidth, clientWidth] = await run.evaluate((element) => [element.scrollWidth, element.clientWidth]);
      assert.ok(scrollWidth <= clientWidth, `the run's stops fit the phone (${scrollWidth} > ${clientWidth})`);
      await run.getByRole('button', { name: 'Record' }).click();
      const dialog = phone.getByRole('dialog', { name: /^Stop 3: / });
      await dialog.getByLabel('Outcome').selectOption({ label: 'Not delivered' });
      await dialog.getByLabel(labelled('Why it was not delivered')).fill('Shop closed');
      await dialog.getByLabel('Photo or signature').setInputFiles({ name: 'shutter.png', mimeType: 'image/png', buffer: PIXEL_PNG });
      // The whole dialog fits the phone's width, its save button within reach.
      const box = await dialog.boundingBox();
      assert.ok(box && box.x >= 0 && box.x + box.width <= 375, `dialog box ${JSON.stringify(box)}`);
      const save = dialog.getByRole('button', { name: 'Save' });
      const saveBox = await save.boundingBox();
      assert.ok(saveBox && saveBox.x + saveBox.width <= 375, `save box ${JSON.stringify(saveBox)}`);
      await screenshot(phone, 'delivery-record-stop-375');
      await save.click();
      await dialog.waitFor({ state: 'detached' });
      // The photo comes back from the service, shown from the tenant's own store.
      await run.getByRole('button', { name: 'View proof image' }).click();
      const proof = phone.getByRole('dialog', { name: /^Proof of delivery: / });
      const image = proof.getByRole('img', { name: /^Proof of delivery for / });
      await image.waitFor();
      await phone.waitForFunction((element) => element.complete && element.naturalWidth === 1, await image.elementHandle());
      await proof.getByRole('button', { name: 'Close' }).click();
      await run.getByRole('button', { name: 'Complete' }).click();
      await phone.getByText('Delivery updated', { exact: true }).first().waitFor();
      await run.getByText('COMPLETED', { exact: true }).first().waitFor();
    });

    // The service, not the screen, keeps the agent off another agent's stop.
    const agentToken = (await loginThroughApi(service, account, agentLogin.username, agentLogin.password)).accessToken;
    const others = await expectStatus(service, token, 'GET', `/delivery/orders/${otherRun.id}`);
    const refused = await service.request('POST', `/delivery/orders/${otherRun.id}/items/${others.items[0].id}/status`, {
      token: agentToken, body: { status: 'DELIVERED', receivedBy: 'Anyone', proofNote: null, failureReason: null },
    });
    assert.equal(refused.status, 403, JSON.stringify(refused.body));
    assert.equal((await service.request('GET', `/delivery/orders/${otherRun.id}`, { token: agentToken })).status, 403);

    // The failed invoice waits for a new run; the delivered and partial ones do not.
    await screenshotOnFailure(page, 'delivery-pending-again', async () => {
      await page.reload();
      await page.getByRole('button', { name: 'Plan delivery' }).click();
      const plan = page.getByRole('dialog', { name: 'Plan delivery' });
      await plan.getByRole('checkbox', { name: `Select ${invoices['City Pharmacy'].documentNo}` }).waitFor();
      for (const name of ['Apollo Medicals', 'Sai Clinic']) {
        assert.equal(await plan.getByRole('checkbox', { name: `Select ${invoices[name].documentNo}` }).count(), 0, name);
      }
    });
    const summary = (await expectStatus(service, token, 'GET', '/delivery/orders?status=COMPLETED'))[0];
    assert.deepEqual([summary.stops, summary.delivered, summary.partial, summary.failed], [3, 1, 1, 1]);
  });
});
