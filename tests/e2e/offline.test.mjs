// Offline drafts in the real host: the desktop build talks to a real service on 127.0.0.1:8080
// (the only local origin its content policy admits), drafts written while that service is down
// go to the encrypted vault, and plain copies left by an older version move into the vault.
import assert from 'node:assert/strict';
import { copyFileSync, existsSync, mkdirSync, mkdtempSync, readdirSync, readFileSync, renameSync, rmSync, statSync, writeFileSync } from 'node:fs';
import { createServer } from 'node:net';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { setTimeout as sleep } from 'node:timers/promises';
import { after, before, describe, it } from 'node:test';

import { Service, createCustomer, expectStatus, loginThroughApi, registerThroughApi, stockedProducts, workspace } from '../../frontend/e2e/harness.mjs';
import { startHost } from './webdriver.mjs';

const root = resolve(import.meta.dirname, '../..');
const binary = join(root, 'build/bin/corvandel');
const SERVICE_PORT = 8080;
const ORIGIN = 'corvandel://localhost';

const dataFolderFor = (local) => join(local, 'com.nostrafin.corvandel');
const vaultOf = (local) => join(dataFolderFor(local), 'vault');

function pastFirstWipe(local) {
  mkdirSync(vaultOf(local), { recursive: true });
  writeFileSync(join(vaultOf(local), 'webstore-wipe.done'), '');
}

function filesUnder(folder) {
  if (!existsSync(folder)) return [];
  return readdirSync(folder, { recursive: true })
    .map((name) => join(folder, name))
    .filter((path) => statSync(path, { throwIfNoEntry: false })?.isFile());
}

/** Files under the folder holding any of the texts, as UTF-8 or UTF-16. */
function filesHolding(folder, texts) {
  return filesUnder(folder).filter((file) => {
    const bytes = readFileSync(file);
    return texts.some((text) => bytes.includes(text) || bytes.includes(Buffer.from(text, 'utf16le')));
  });
}

async function portIsFree(port) {
  return new Promise((done) => {
    const probe = createServer();
    probe.once('error', () => done(false));
    probe.listen(port, '127.0.0.1', () => probe.close(() => done(true)));
  });
}

// Page queries, run in the window. Controls are found by their label, buttons by their text.
const byLabel = (label) =>
  `const wanted = ${JSON.stringify(label)};
   const label = [...document.querySelectorAll('label')].find((l) => l.textContent.replace(/\\*$/, '').trim() === wanted);
   return label?.control ?? document.querySelector('[aria-label=' + JSON.stringify(wanted) + ']');`;
const button = (name, within = 'document') =>
  `return [...(${within}).querySelectorAll('button, a')].find((b) =>
     (b.textContent.trim() === ${JSON.stringify(name)} || b.getAttribute('aria-label') === ${JSON.stringify(name)}) && !b.disabled) ?? null;`;
const dialog = `document.querySelector('dialog[open]')`;
const bodyHas = (text) => `return document.body.innerText.includes(${JSON.stringify(text)})`;
const bodyText = 'return document.body.innerText';

async function signIn(host, account) {
  await host.waitFor('return location.pathname === "/login" && !!document.querySelector("form")');
  await host.type(byLabel('Organization code'), account.tenantCode);
  await host.type(byLabel('Username or email'), account.adminUsername);
  await host.type(byLabel('Password'), account.adminPassword);
  await host.click(button('Sign in'));
  await host.waitFor('return location.pathname === "/" && !!document.querySelector("nav")');
}

async function open(host, path) {
  await host.call('POST', '/url', { url: ORIGIN + path });
  await host.waitFor('return document.readyState === "complete" && !!window.__CORVANDEL_HOST__');
}

/** Writes one walk-in draft with the editor, picking the product by part of its name. */
async function writeDraft(host, { customerName, productPart, productName, quantity, notes }) {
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
  await host.waitFor(bodyHas('Draft saved on this device'));
  await host.waitFor(`return !${dialog}`);
}

describe('offline drafts in the desktop host', { timeout: 240_000 }, () => {
  let service;
  const account = workspace();
  const products = [
    { name: 'Paracetamol', strength: '650mg', mrp: '30.00', sellingPrice: '25.00', gst: 'GST 12%' },
    { name: 'Cetirizine', strength: '10mg', mrp: '18.00', sellingPrice: '15.00', gst: 'GST 12%' },
  ];

  before(async () => {
    assert.ok(await portIsFree(SERVICE_PORT), `port ${SERVICE_PORT} is taken: the host's build talks to a service there`);
    service = new Service();
    service.port = SERVICE_PORT;
    await service.start();
    await registerThroughApi(service, account);
    const owner = await loginThroughApi(service, account);
    await stockedProducts(service, owner.accessToken, products);
    await createCustomer(service, owner.accessToken, 'Shree Medicals');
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
    pastFirstWipe(local);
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
});
