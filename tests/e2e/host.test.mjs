// End-to-end: the real host binary under Xvfb, driven through WebKitWebDriver, with its data
// folder in a fresh temporary LOCALAPPDATA per test.
import assert from 'node:assert/strict';
import { mkdtempSync, readFileSync, existsSync, rmSync, mkdirSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { setTimeout as sleep } from 'node:timers/promises';
import { spawnSync } from 'node:child_process';
import { test } from 'node:test';

import { dataFolderFor, filesHolding, filesUnder, pastFirstWipe } from './data_folder.mjs';
import { startHost } from './webdriver.mjs';

const root = resolve(import.meta.dirname, '../..');
const binary = join(root, 'build/bin/corvandel');
const artifacts = join(root, 'build/artifacts');

// The window is ready for a test once the client has opened its storage and, with no session,
// shown the sign-in page: nothing navigates after that.
const settled = 'return !!window.__CORVANDEL_HOST__ && document.readyState === "complete" && location.pathname === "/login"';

async function withHost(fn) {
  const local = mkdtempSync(join(tmpdir(), 'cvl-e2e-'));
  pastFirstWipe(dataFolderFor(local));
  const host = await startHost({ binary, env: { LOCALAPPDATA: local, CVL_VAULT_KEY_STORE: 'file' } });
  try {
    await host.waitFor(settled);
    await fn(host, dataFolderFor(local));
  } finally {
    await host.close();
    rmSync(local, { recursive: true, force: true });
  }
}

test('each host command called from the page acts on the vault folder', async () => {
  await withHost(async (host, data) => {
    const vault = join(data, 'vault');
    assert.deepEqual(await host.invoke('vault_list', {}), { ok: [] }, 'the wipe marker is no entry');

    assert.deepEqual(await host.invoke('vault_write', { name: 'cvl.offline.drafts', value: '[{"id":"d1"}]' }), { ok: null });
    assert.ok(existsSync(join(vault, 'cvl.offline.drafts.bin')));
    assert.equal(existsSync(join(vault, 'cvl.offline.drafts.tmp')), false);
    assert.deepEqual(await host.invoke('vault_read', { name: 'cvl.offline.drafts' }), { ok: '[{"id":"d1"}]' });
    assert.deepEqual(await host.invoke('vault_read', { name: 'cvl.never' }), { ok: null });

    assert.deepEqual(await host.invoke('vault_set_aside', { name: 'cvl.offline.drafts', suffix: '17' }), {
      ok: 'cvl.offline.drafts.unreadable-17',
    });
    assert.ok(existsSync(join(vault, 'cvl.offline.drafts.unreadable-17.bin')));
    assert.equal(existsSync(join(vault, 'cvl.offline.drafts.bin')), false);
    const aside = await host.invoke('vault_read', { name: 'cvl.offline.drafts.unreadable-17' });
    assert.equal(aside.type, 'string');
    assert.match(aside.error, /^DPAPI decrypt failed: wrong Windows account or damaged file \(.+\)$/);

    await host.invoke('vault_write', { name: 'cvl.refresh', value: 'r' });
    assert.deepEqual(await host.invoke('vault_list', {}), { ok: ['cvl.offline.drafts.unreadable-17', 'cvl.refresh'] });
    assert.deepEqual(await host.invoke('vault_delete', { name: 'cvl.refresh' }), { ok: null });
    assert.equal(existsSync(join(vault, 'cvl.refresh.bin')), false);

    assert.deepEqual(await host.invoke('web_storage_wipe_status', {}), { ok: 'done' });
    rmSync(join(vault, 'webstore-wipe.done'));
    assert.deepEqual(await host.invoke('web_storage_wipe_status', {}), { ok: 'none' });
    assert.deepEqual(await host.invoke('web_storage_wipe_request', {}), { ok: null });
    assert.ok(existsSync(join(vault, 'webstore-wipe.pending')));
    assert.deepEqual(await host.invoke('web_storage_wipe_status', {}), { ok: 'pending' });
  });
});

test('bad calls reject with a plain text and write nothing', async () => {
  await withHost(async (host, data) => {
    const cases = [
      ['vault_write', { name: 'cvl.refresh' }, 'vault_write: missing argument value'],
      ['vault_write', { name: 'cvl.refresh', value: 42 }, 'vault_write: argument value must be text'],
      ['vault_write', { name: '../escape', value: 'x' }, 'invalid vault name: ../escape'],
      ['vault_read', {}, 'vault_read: missing argument name'],
      ['vault_erase', { name: 'a' }, 'unknown command: vault_erase'],
    ];
    for (const [name, args, message] of cases) {
      assert.deepEqual(await host.invoke(name, args), { error: message, type: 'string' }, name);
    }
    assert.deepEqual(filesUnder(join(data, 'vault')), [join(data, 'vault', 'webstore-wipe.done')]);
  });
});

test('a value written through the bridge never lies in plain text under the data folder', async () => {
  const secret = 'refresh-9c41f0d2e7b3-secret';
  const local = mkdtempSync(join(tmpdir(), 'cvl-e2e-'));
  pastFirstWipe(dataFolderFor(local));
  const host = await startHost({ binary, env: { LOCALAPPDATA: local, CVL_VAULT_KEY_STORE: 'file' } });
  try {
    await host.waitFor(settled);
    assert.deepEqual(await host.invoke('vault_write', { name: 'cvl.refresh', value: secret }), { ok: null });
    assert.deepEqual(await host.invoke('vault_read', { name: 'cvl.refresh' }), { ok: secret });
  } finally {
    await host.close();
  }
  assert.ok(filesUnder(dataFolderFor(local)).some((file) => file.endsWith('cvl.refresh.bin')));
  assert.deepEqual(filesHolding(dataFolderFor(local), [secret]), [], 'the value lies in plain text (UTF-8 or UTF-16)');
  rmSync(local, { recursive: true, force: true });
});

test('a first start on a fresh data folder has nothing to wipe: no restart, the wipe is recorded as done', async () => {
  const local = mkdtempSync(join(tmpdir(), 'cvl-e2e-'));
  const vault = join(dataFolderFor(local), 'vault');
  // A restart would end the driver's session before the sign-in page settles.
  const host = await startHost({ binary, env: { LOCALAPPDATA: local, CVL_VAULT_KEY_STORE: 'file' } });
  try {
    await host.waitFor(settled);
    assert.deepEqual(await host.invoke('web_storage_wipe_status', {}), { ok: 'done' });
    assert.equal(readFileSync(join(vault, 'webstore-wipe.log'), 'utf8'), 'ok\n');
    assert.equal(existsSync(join(vault, 'webstore-wipe.pending')), false);
  } finally {
    await host.close();
    rmSync(local, { recursive: true, force: true });
  }
});

test('a wipe request followed by a restart removes the local storage files and logs ok', async () => {
  const local = mkdtempSync(join(tmpdir(), 'cvl-e2e-'));
  const data = dataFolderFor(local);
  pastFirstWipe(data);
  const host = await startHost({ binary, env: { LOCALAPPDATA: local, CVL_VAULT_KEY_STORE: 'file' } });
  try {
    await host.waitFor(settled);
    await host.run(`localStorage.setItem('cvl.refresh', 'plain-copy-from-an-old-version'); done(true)`);
    const storage = join(data, 'EBWebView', 'localstorage');
    for (let tries = 0; filesUnder(storage).length === 0 && tries < 50; tries++) await sleep(100);
    assert.ok(filesUnder(storage).length > 0, 'the webview keeps local storage on disk');

    rmSync(join(data, 'vault', 'webstore-wipe.done'));  // as if an older version left this storage
    assert.deepEqual(await host.invoke('web_storage_wipe_request', {}), { ok: null });
    // The window may go away before the driver hears back, so the call's own outcome is moot.
    await host
      .call('POST', '/execute/sync', {
        script: `window.__CORVANDEL_HOST__.invoke('process_restart', {}); return true;`,
        args: [],
      })
      .catch(() => {});

    const log = join(data, 'vault', 'webstore-wipe.log');
    for (let tries = 0; !existsSync(log) && tries < 200; tries++) await sleep(100);
    assert.equal(readFileSync(log, 'utf8'), 'ok\n');
    assert.ok(existsSync(join(data, 'vault', 'webstore-wipe.done')));
    assert.equal(existsSync(join(data, 'vault', 'webstore-wipe.pending')), false);
    const leftover = filesUnder(storage).filter((file) => readFileSync(file).includes('plain-copy-from-an-old-version'));
    assert.deepEqual(leftover, []);
  } finally {
    await host.close();
    rmSync(local, { recursive: true, force: true });
  }
});

test('client routes load the web client under the CSP, and the window is screenshotted', async () => {
  await withHost(async (host) => {
    assert.doesNotMatch(host.output(), /Refused to/, 'the web client loads without CSP refusals');
    assert.deepEqual(await host.call('GET', '/window/rect'), { x: 0, y: 0, width: 1366, height: 820 });
    assert.equal(await host.call('GET', '/title'), 'Corvandel');

    const policy = await host.run(`fetch('/index.html').then((r) => done(r.headers.get('content-security-policy')))`);
    assert.match(policy, /^default-src 'self'; connect-src 'self' \S+ http:\/\/127\.0\.0\.1:8080 http:\/\/localhost:8080; /);
    assert.match(policy, /script-src 'self' 'nonce-[A-Za-z0-9+/]{22}=='/);

    const inline = await host.run(`
      const script = document.createElement('script');
      script.textContent = 'window.__inlineRan = true';
      document.head.appendChild(script);
      setTimeout(() => done(window.__inlineRan === true), 100);`);
    assert.equal(inline, false, 'an inline script without the nonce is refused');

    await host.call('POST', '/url', { url: 'corvandel://localhost/sales/invoices' });
    await host.waitFor('return document.readyState === "complete" && !!window.__CORVANDEL_HOST__');
    // The deep link loads the web client, whose session guard sends an anonymous user to sign in.
    assert.equal(await host.waitFor('return location.pathname === "/login" && location.pathname'), '/login');
    assert.match(await host.waitFor('return document.body.innerText'), /Corvandel|Sign in/);

    const png = await host.screenshot();
    assert.ok(png.subarray(0, 8).equals(Buffer.from('89504e470d0a1a0a', 'hex')));
    mkdirSync(artifacts, { recursive: true });
    writeFileSync(join(artifacts, 'host-window.png'), png);
  });
});

test('start-up failures end the process with the product text and a non-zero status', () => {
  const env = { ...process.env, LOCALAPPDATA: mkdtempSync(join(tmpdir(), 'cvl-e2e-')) };
  delete env.DISPLAY;
  delete env.WAYLAND_DISPLAY;
  const run = spawnSync(binary, [], { env, encoding: 'utf8', timeout: 20000 });
  assert.notEqual(run.status, 0);
  assert.match(run.stderr, /^error while running Corvandel Desktop: .+/m);
  rmSync(env.LOCALAPPDATA, { recursive: true, force: true });

  const version = spawnSync(binary, ['--version'], { encoding: 'utf8' });
  assert.equal(version.stdout, 'Corvandel 0.1.0\n');
});

test('without LOCALAPPDATA the host keeps its data in the XDG data home', async () => {
  const xdg = mkdtempSync(join(tmpdir(), 'cvl-e2e-xdg-'));
  const env = { XDG_DATA_HOME: xdg, CVL_VAULT_KEY_STORE: 'file', LOCALAPPDATA: '' };
  pastFirstWipe(join(xdg, 'com.nostrafin.corvandel'));
  const host = await startHost({ binary, env });
  try {
    await host.waitFor(settled);
    assert.deepEqual(await host.invoke('vault_write', { name: 'cvl.lastSession', value: '{}' }), { ok: null });
    assert.ok(existsSync(join(xdg, 'com.nostrafin.corvandel', 'vault', 'cvl.lastSession.bin')));
  } finally {
    await host.close();
    rmSync(xdg, { recursive: true, force: true });
  }
});
