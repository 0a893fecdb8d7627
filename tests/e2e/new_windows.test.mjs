// Links and documents that the web client opens in a new window: web pages go to the user's
// browser (here a stand-in registered as the desktop's default handler, which records each
// address), the invoice PDF gets a window of its own, and the main window keeps its page and its
// signed-in session throughout.
import assert from 'node:assert/strict';
import { chmodSync, existsSync, mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { randomUUID } from 'node:crypto';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { setTimeout as sleep } from 'node:timers/promises';
import { after, before, describe, it, test } from 'node:test';

import {
  Service, createCustomer, expectStatus, loginThroughApi, registerThroughApi, stockedProducts, utcDay, workspace,
} from '../../frontend/e2e/harness.mjs';
import { dataFolderFor, pastFirstWipe } from './data_folder.mjs';
import { SERVICE_PORT, button, byLabel, open, portIsFree, signIn } from './page.mjs';
import { startHost } from './webdriver.mjs';

const root = resolve(import.meta.dirname, '../..');
const binary = join(root, 'build/bin/corvandel');

/** A user profile whose default http(s) handler appends each address it is given to `opened`. */
function profileWithRecordingBrowser(home) {
  const opened = join(home, 'opened.txt');
  const program = join(home, 'record-address');
  writeFileSync(program, `#!/bin/sh\nprintf '%s\\n' "$@" >> '${opened}'\n`);
  chmodSync(program, 0o755);
  const applications = join(home, 'share', 'applications');
  mkdirSync(applications, { recursive: true });
  writeFileSync(join(applications, 'cvl-recording-browser.desktop'), [
    '[Desktop Entry]', 'Type=Application', 'Name=Recording browser', `Exec=${program} %u`, 'NoDisplay=true',
    'MimeType=x-scheme-handler/http;x-scheme-handler/https;', '',
  ].join('\n'));
  const config = join(home, 'config');
  mkdirSync(config, { recursive: true });
  writeFileSync(join(config, 'mimeapps.list'), [
    '[Default Applications]', 'x-scheme-handler/http=cvl-recording-browser.desktop',
    'x-scheme-handler/https=cvl-recording-browser.desktop', '',
  ].join('\n'));
  return {
    env: { XDG_DATA_HOME: join(home, 'share'), XDG_CONFIG_HOME: config },
    opened: () => (existsSync(opened) ? readFileSync(opened, 'utf8').split('\n').filter(Boolean) : []),
  };
}

async function until(read, timeoutMs = 20_000) {
  const started = Date.now();
  for (;;) {
    const value = await read();
    if (value) return value;
    if (Date.now() - started > timeoutMs) throw new Error(`timed out waiting for ${read}`);
    await sleep(100);
  }
}

async function withHost(fn) {
  const home = mkdtempSync(join(tmpdir(), 'cvl-e2e-windows-'));
  const local = join(home, 'local');
  pastFirstWipe(dataFolderFor(local));
  const browser = profileWithRecordingBrowser(home);
  const host = await startHost({ binary, env: { LOCALAPPDATA: local, CVL_VAULT_KEY_STORE: 'file', ...browser.env } });
  try {
    await fn(host, browser);
  } finally {
    await host.close();
    rmSync(home, { recursive: true, force: true });
  }
}

test('opens the legal pages in the user\'s browser and keeps the registration form as typed', async () => {
  await withHost(async (host, browser) => {
    await host.waitFor('return location.pathname === "/login"');
    await open(host, '/register');
    await host.type(byLabel('Registered business name'), 'Mehta Medical Agencies');
    const links = await host.waitFor(`return [...document.querySelectorAll('a[target="_blank"]')].map((a) => a.href)`);
    assert.equal(links.length, 3, links.join(', '));

    for (const name of ['Terms of Service', 'Data Processing Agreement', 'Privacy Policy']) {
      await host.click(button(name));
    }
    assert.deepEqual(await until(() => browser.opened().length === 3 && browser.opened()), links);
    assert.match(links[0], /^https:\/\/.+\/terms\.html$/);

    assert.equal(await host.run('done(location.href)'), 'corvandel://localhost/register');
    const typed = await host.run(`done((() => { ${byLabel('Registered business name')} })().value)`);
    assert.equal(typed, 'Mehta Medical Agencies', 'the page was not reloaded');
    assert.equal((await host.call('GET', '/window/handles')).length, 1, 'no blank window is left behind');
  });
});

test('never lets the main window leave the web client', async () => {
  await withHost(async (host, browser) => {
    await host.waitFor('return location.pathname === "/login"');
    // A PDF object URL sent to the main window itself, as a blocked pop-up would have it.
    await host.run(`
      const url = URL.createObjectURL(new Blob(['%PDF-1.4\\n%%EOF\\n'], { type: 'application/pdf' }));
      location.assign(url);
      done(true);`);
    await sleep(1500);
    assert.equal(await host.run('done(location.href)'), 'corvandel://localhost/login');

    await host.run(`location.assign('https://www.example.com/elsewhere'); done(true)`);
    assert.deepEqual(await until(() => browser.opened().length === 1 && browser.opened()), ['https://www.example.com/elsewhere']);
    await host.run(`location.assign('file:///etc/hostname'); done(true)`);
    await sleep(500);
    assert.equal(await host.run('done(location.href)'), 'corvandel://localhost/login');
    assert.ok(await host.run('done(!!window.__CORVANDEL_HOST__)'));
    assert.deepEqual(browser.opened(), ['https://www.example.com/elsewhere']);
  });
});

describe('the invoice PDF in the desktop host', { timeout: 240_000 }, () => {
  let service;
  let invoice;
  const account = workspace();
  const amoxicillin = { name: 'Amoxicillin', strength: '500 mg', mrp: '20', sellingPrice: '10', gst: 'GST 12%' };

  before(async () => {
    assert.ok(await portIsFree(SERVICE_PORT), `port ${SERVICE_PORT} is taken: the host's build talks to a service there`);
    service = await new Service({ port: SERVICE_PORT, webRoot: null }).start();
    await registerThroughApi(service, account);
    const { accessToken } = await loginThroughApi(service, account);
    const warehouseId = await stockedProducts(service, accessToken, [amoxicillin]);
    const customer = await createCustomer(service, accessToken, 'Apollo Chemists');
    invoice = await expectStatus(service, accessToken, 'POST', '/sales-invoices', {
      invoiceType: 'WHOLESALE', warehouseId, customerId: customer.id, customerName: null, customerPhone: null,
      invoiceDate: utcDay(0), notes: null, whatsappPreference: 'DEFAULT', post: true, payments: [],
      items: [{ productId: amoxicillin.id, packingId: null, batchId: null, quantity: '5', freeQuantity: null, rate: null, discountPct: null }],
    }, [201], { 'Idempotency-Key': randomUUID() });
  });

  after(async () => {
    await service?.dispose();
  });

  it('shows the invoice PDF in a window of its own while the main window stays signed in', async () => {
    await withHost(async (host, browser) => {
      await signIn(host, account);
      const path = `/sales/invoices/${invoice.id}`;
      await open(host, path);
      await host.waitFor(`return document.body.innerText.includes(${JSON.stringify(invoice.documentNo)})`, 30_000);
      const main = await host.call('GET', '/window');

      await host.click(button('PDF'));
      const handles = await until(async () => {
        const all = await host.call('GET', '/window/handles');
        return all.length === 2 && all;
      });
      const pdfWindow = handles.find((handle) => handle !== main);
      await host.call('POST', '/window', { handle: pdfWindow });
      const shown = await host.waitFor('return location.href.startsWith("blob:") && location.href');
      assert.match(shown, /^blob:corvandel:\/\/localhost\/[0-9a-f-]{36}$/);
      // WebKit's own viewer shows it; its document stays 'loading' to scripts.
      assert.equal(await host.waitFor('return document.contentType'), 'application/pdf');

      await host.call('POST', '/window', { handle: main });
      assert.equal(await host.run('done(location.pathname)'), path);
      assert.ok(await host.run('done(!!document.querySelector("nav"))'), 'the frame of a signed-in user is still shown');
      // Still signed in: the register is a client-side move whose list comes from the service.
      await host.click(button('Sales invoices', 'document.querySelector("nav")'));
      await host.waitFor(`return location.pathname === '/sales/invoices' && document.body.innerText.includes(${JSON.stringify(invoice.documentNo)})`, 30_000);
      assert.deepEqual(browser.opened(), []);
    });
  });
});
