// Offline drafts in the real host: the desktop build talks to a real service on 127.0.0.1:8080
// (the only local origin its content policy admits), drafts written while that service is down
// go to the encrypted vault, and plain copies left by an older version move into the vault.
import assert from 'node:assert/strict';
import { existsSync, mkdtempSync, readFileSync, renameSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { setTimeout as sleep } from 'node:timers/promises';
import { after, before, describe, it } from 'node:test';

import { Service, expectStatus, loginThroughApi, registerThroughApi, stockedProducts, workspace } from '../../frontend/e2e/harness.mjs';
import { dataFolderFor, filesHolding, pastFirstWipe } from './data_folder.mjs';
import { SERVICE_PORT, bodyHas, button, byLabel, dialog, open, portIsFree, signIn } from './page.mjs';
import { startHost } from './webdriver.mjs';

const root = resolve(import.meta.dirname, '../..');
const binary = join(root, 'build/bin/corvandel');

const vaultOf = (local) => join(dataFolderFor(local), 'vault');

/** Writes one walk-in draft with the editor, picking the product by part of its name. */
async function writeDraft(host, { customerName, productPart, productName, quantity, notes, saved = 'Saved on this device; will sync when online' }) {
  await host.click(button('New draft'));
  await host.waitFor(`return ${dialog}?.innerText.includes('New offline draft')`);
  await host.type(byLabel('Customer name'), customerName);
  await host.type(byLabel('Add product'), productPart);
  await host.click(`return [...document.querySelectorAll('[aria-label="Matching products"] button, [aria-label="Matching products"] li')]
    .find((item) => item.textContent.includes(${JSON.stringify(productName)})) ?? null`);
  const quantityField = byLabel(`Quantity of ${productName}`);
  await host.elementSoon(quantityField);
  await host.run(`
    const field = (() => { ${quantityField} })();
    const setter = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').set;
    setter.call(field, ${JSON.stringify(quantity)});
    field.dispatchEvent(new Event('input', { bubbles: true }));
    done(true);`);
  await host.type(byLabel('Notes'), notes);
  await host.click(button('Save draft', dialog));
  await host.waitFor(bodyHas(saved));
  await host.waitFor(`return !${dialog}`);
}

describe('offline drafts in the desktop host', { timeout: 240_000 }, () => {
  let service;
  let warehouseId;
  const account = workspace();
  const products = [
    { name: 'Paracetamol', strength: '650mg', mrp: '30.00', sellingPrice: '25.00', gst: 'GST 12%' },
    { name: 'Cetirizine', strength: '10mg', mrp: '18.00', sellingPrice: '15.00', gst: 'GST 12%' },
  ];

  before(async () => {
    assert.ok(await portIsFree(SERVICE_PORT), `port ${SERVICE_PORT} is taken: the host's build talks to a service there`);
    service = await new Service({ port: SERVICE_PORT, webRoot: null }).start();
    await registerThroughApi(service, account);
    const owner = await loginThroughApi(service, account);
    warehouseId = await stockedProducts(service, owner.accessToken, products);
  });

  after(async () => {
    await service?.dispose();
  });

  async function invoiceDrafts() {
    const owner = await loginThroughApi(service, account);
    const page = await expectStatus(service, owner.accessToken, 'GET', '/sales-invoices?status=DRAFT&size=50');
    return page.items;
  }

  it('keeps drafts written offline only in the vault, across a restart, and sends them once on reconnect', async () => {
    const local = mkdtempSync(join(tmpdir(), 'cvl-e2e-offline-'));
    pastFirstWipe(dataFolderFor(local));
    const env = { LOCALAPPDATA: local, CVL_VAULT_KEY_STORE: 'file' };
    const secrets = ['Meera Kulkarni', 'Deliver before noon, gate 4', 'Rahul Deshmukh', 'Call on arrival, ward 7'];
    let host = await startHost({ binary, env });
    try {
      await signIn(host, account);
      await open(host, '/offline-drafts');
      await host.waitFor(bodyHas('(2 products)'), 30_000);

      await service.stop();
      await open(host, '/offline-drafts');
      await host.waitFor(bodyHas('Offline: drafts only'), 30_000);
      await writeDraft(host, { customerName: secrets[0], productPart: 'aceta', productName: 'Paracetamol 650mg', quantity: '3', notes: secrets[1] });
      await writeDraft(host, { customerName: secrets[2], productPart: 'CETI', productName: 'Cetirizine 10mg', quantity: '2', notes: secrets[3] });
      await host.waitFor(bodyHas('2 drafts not yet on the server'));
      assert.match(await host.run(`done(document.body.innerText)`), /stored encrypted for this Windows user/);
      assert.deepEqual((await host.invoke('vault_list', {})).ok.filter((name) => name === 'cvl.offline.drafts'), ['cvl.offline.drafts']);
    } finally {
      await host.close();
    }

    assert.ok(existsSync(join(vaultOf(local), 'cvl.offline.drafts.bin')));
    assert.deepEqual(filesHolding(dataFolderFor(local), secrets), [], 'no draft text lies in plain text under the data folder');

    let opened;
    host = await startHost({ binary, env });
    try {
      // Restarted with the service still down: the remembered session opens the offline frame.
      await host.waitFor(bodyHas('Offline: drafts only'), 30_000);
      const text = await host.waitFor(`return document.body.innerText.includes(${JSON.stringify(secrets[2])}) && document.body.innerText`);
      assert.ok(text.includes(secrets[0]));
      assert.match(text, /2 drafts not yet on the server/);

      await service.start();
      await host.click(button('Reconnect'));
      await host.waitFor('return !!document.querySelector("nav")', 30_000);
      await open(host, '/offline-drafts');
      // Badges are upper-cased by style, so their words are read from the text content.
      await host.waitFor(`return (document.body.textContent.match(/Synced · awaiting review, not finalized/g) ?? []).length === 2`, 30_000);
      await host.click(button('Review & post'));
      opened = await host.waitFor('return /^\\/sales\\/invoices\\/[^/]+$/.test(location.pathname) && location.pathname.split("/").pop()');
    } finally {
      await host.close();
      rmSync(local, { recursive: true, force: true });
    }
    const drafts = await invoiceDrafts();
    assert.equal(drafts.length, 2, JSON.stringify(drafts));
    assert.ok(drafts.some((draft) => draft.id === opened), '"Review & post" opened one of them');
    const owner = await loginThroughApi(service, account);
    for (const { id } of drafts) {
      const invoice = await expectStatus(service, owner.accessToken, 'GET', `/sales-invoices/${id}`);
      assert.match(invoice.notes, /^Offline draft [0-9a-f]{8} prepared \S+ · (Deliver before noon|Call on arrival)/);
    }
  });
  it('moves a refresh token and drafts left in plain local storage into the vault, wipes, and restarts by itself', async () => {
    const local = mkdtempSync(join(tmpdir(), 'cvl-e2e-offline-'));
    pastFirstWipe(dataFolderFor(local));
    const env = { LOCALAPPDATA: local, CVL_VAULT_KEY_STORE: 'file' };
    const login = await loginThroughApi(service, account);
    const now = new Date().toISOString();
    const draftId = '5f0c2a77-91d4-4c3e-8b1a-0d9e6f2b7c41';
    const oldDraft = {
      id: draftId, tenantCode: account.tenantCode, userId: String(login.user.id), warehouseId: String(warehouseId),
      customerId: '', customerName: 'Kavita Joshi', customerPhone: '', notes: 'Left by the older version',
      lines: [{ productId: String(products[0].id), name: 'Paracetamol 650mg', quantity: '4', mrp: 30 }],
      createdAt: now, updatedAt: now, status: 'PENDING', sent: false,
    };
    const plain = {
      'cvl.refresh': login.refreshToken,
      'cvl.offline.drafts': JSON.stringify([oldDraft]),
      'cvl.tenantCode': account.tenantCode,
      'cvl.sidebar.collapsed': 'true',
    };
    const storage = join(dataFolderFor(local), 'EBWebView', 'localstorage');

    // An older version: everything in the webview's local storage, on disk, and no wipe yet.
    let host = await startHost({ binary, env });
    try {
      await host.waitFor('return location.pathname === "/login"');
      await host.run(`for (const [key, value] of Object.entries(arguments[0])) localStorage.setItem(key, value); done(true)`, plain);
      for (let tries = 0; filesHolding(storage, ['Kavita Joshi']).length === 0 && tries < 100; tries++) await sleep(100);
      assert.notDeepEqual(filesHolding(storage, ['Kavita Joshi']), [], 'the old version left the draft on disk');
    } finally {
      await host.close();
    }
    rmSync(join(vaultOf(local), 'webstore-wipe.done'));

    // The first start of this version moves, wipes and restarts; the driver loses the window then.
    host = await startHost({ binary, env });
    try {
      const log = join(vaultOf(local), 'webstore-wipe.log');
      for (let tries = 0; !existsSync(log) && tries < 300; tries++) await sleep(100);
      assert.equal(readFileSync(log, 'utf8'), 'ok\n');
      for (const name of ['cvl.refresh', 'cvl.offline.drafts']) assert.ok(existsSync(join(vaultOf(local), `${name}.bin`)), name);
    } finally {
      await host.close();
    }
    assert.deepEqual(filesHolding(dataFolderFor(local), [login.refreshToken, 'Kavita Joshi']), [], 'no plain copy survives');

    host = await startHost({ binary, env });
    try {
      // The moved refresh token still signs in, and only the preferences are back in local storage.
      await host.waitFor('return location.pathname === "/" && !!document.querySelector("nav")', 30_000);
      assert.deepEqual(await host.run('done(Object.keys(localStorage).sort())'), ['cvl.sidebar.collapsed', 'cvl.tenantCode']);
      assert.equal(await host.run('done(localStorage.getItem("cvl.tenantCode"))'), account.tenantCode);
      const entries = (await host.invoke('vault_list', {})).ok;
      assert.ok(entries.includes('cvl.offline.drafts') && !entries.includes('cvl.carry'), entries.join(', '));

      // The moved draft is the page's own and goes to the service like any other.
      await open(host, '/offline-drafts');
      await host.waitFor(bodyHas('Kavita Joshi'));
      await host.waitFor(`return document.body.textContent.includes('Synced · awaiting review, not finalized')`, 30_000);
    } finally {
      await host.close();
      rmSync(local, { recursive: true, force: true });
    }
    const owner = await loginThroughApi(service, account);
    const found = await expectStatus(service, owner.accessToken, 'GET', `/sales-invoices?status=DRAFT&size=50&q=${encodeURIComponent('Kavita')}`);
    assert.equal(found.items.filter((item) => item.customerName === 'Kavita Joshi').length, 1, JSON.stringify(found.items));
  });

  it('sets aside a vault entry another account sealed, shows why, and keeps its bytes', async () => {
    const local = mkdtempSync(join(tmpdir(), 'cvl-e2e-offline-'));
    pastFirstWipe(dataFolderFor(local));
    const env = { LOCALAPPDATA: local, CVL_VAULT_KEY_STORE: 'file' };
    let host = await startHost({ binary, env });
    try {
      await signIn(host, account);
      // Sealed for another name, as another Windows account's file is sealed for another user.
      await host.invoke('vault_write', { name: 'cvl.elsewhere', value: '[]' });
    } finally {
      await host.close();
    }
    const drafts = join(vaultOf(local), 'cvl.offline.drafts.bin');
    renameSync(join(vaultOf(local), 'cvl.elsewhere.bin'), drafts);
    const foreign = readFileSync(drafts);

    host = await startHost({ binary, env });
    try {
      await host.waitFor('return location.pathname === "/" && !!document.querySelector("nav")', 30_000);
      // Within this load: every later open sets the kept entry aside once more.
      await host.click(button('Offline drafts', 'document.querySelector("nav")'));
      const problem = await host.waitFor(`return [...document.querySelectorAll('[role="alert"]')].map((box) => box.textContent)
        .find((text) => text.includes('could not be decrypted'))`);
      assert.match(problem, /^"cvl\.offline\.drafts" could not be decrypted and was kept as "(cvl\.offline\.drafts\.unreadable-\d+)" \(.+\)\. It can only be opened by the Windows account that saved it\. Nothing was deleted\. Contact your Corvandel administrator before uninstalling or resetting this PC\.$/);
      const kept = /kept as "([^"]+)"/.exec(problem)[1];
      assert.ok(readFileSync(join(vaultOf(local), `${kept}.bin`)).equals(foreign), 'the sealed bytes are kept as they were');
      assert.equal(existsSync(drafts), false, 'nothing was written over the sealed entry');

      // The freed key takes new drafts; the kept entry stays as it was.
      await host.waitFor(bodyHas('(2 products)'), 30_000);
      await writeDraft(host, {
        customerName: 'Sunil Patil', productPart: 'para', productName: 'Paracetamol 650mg', quantity: '1',
        notes: 'After the set-aside', saved: 'Draft saved; syncing',
      });
      assert.ok(existsSync(drafts));
      assert.ok(readFileSync(join(vaultOf(local), `${kept}.bin`)).equals(foreign));
    } finally {
      await host.close();
      rmSync(local, { recursive: true, force: true });
    }
  });
});
