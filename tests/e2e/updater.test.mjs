// Signed updates in the real host: a local HTTPS update host (a self-signed certificate the test
// build trusts through its CA setting) offers the same program built as 0.2.0, signed with a
// minisign key made for this run. The host is installed in versioned folders like a user's copy.
import assert from 'node:assert/strict';
import { execFileSync, spawnSync } from 'node:child_process';
import { copyFileSync, mkdirSync, mkdtempSync, readFileSync, readdirSync, readlinkSync, rmSync, symlinkSync, writeFileSync } from 'node:fs';
import { createServer } from 'node:https';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { setTimeout as sleep } from 'node:timers/promises';
import { after, before, describe, it } from 'node:test';

import { Service, registerThroughApi, workspace } from '../../frontend/e2e/harness.mjs';
import { dataFolderFor, pastFirstWipe } from './data_folder.mjs';
import { SERVICE_PORT, bodyHas, button, portIsFree, signIn } from './page.mjs';
import { startHost } from './webdriver.mjs';

const root = resolve(import.meta.dirname, '../..');
const installedBinary = join(root, 'build/bin/corvandel');
const nextBinary = join(root, 'build/test-artefacts/corvandel_next');
const settled = 'return !!window.__CORVANDEL_HOST__ && document.readyState === "complete" && location.pathname === "/login"';

/** Runs the download through the page's bridge: the events it heard and its outcome. */
const downloadThroughBridge = `
  const events = [];
  window.__CORVANDEL_HOST__.invoke('updater_download_and_install', {}, (event) => events.push(event)).then(
    (ok) => done({ ok, events }),
    (error) => done({ error, type: typeof error, events }));`;

function makeKeyPair(dir, name) {
  execFileSync('minisign', ['-G', '-W', '-p', join(dir, `${name}.pub`), '-s', join(dir, `${name}.key`)], { stdio: 'ignore' });
  return { secret: join(dir, `${name}.key`), public: readFileSync(join(dir, `${name}.pub`)).toString('base64') };
}

function sign(dir, key, file) {
  const signature = join(dir, `${file}.minisig`);
  execFileSync('minisign', ['-S', '-s', key.secret, '-m', join(dir, file), '-x', signature, '-t', 'corvandel 0.2.0'], { stdio: 'ignore' });
  return readFileSync(signature, 'utf8');
}

/** A copy of the program laid out as installed: versions/0.1.0 and the `current` link. */
function installCopy(dir) {
  const installRoot = join(dir, 'corvandel');
  mkdirSync(join(installRoot, 'versions', '0.1.0'), { recursive: true });
  copyFileSync(installedBinary, join(installRoot, 'versions', '0.1.0', 'corvandel'));
  symlinkSync('versions/0.1.0', join(installRoot, 'current'));
  return installRoot;
}

/** The process running with this environment entry (the host after its restart), or null. */
function hostProcessWith(marker) {
  for (const pid of readdirSync('/proc').filter((name) => /^\d+$/.test(name))) {
    try {
      if (readFileSync(`/proc/${pid}/environ`, 'latin1').split('\0').includes(marker)) {
        const exe = readlinkSync(`/proc/${pid}/exe`);
        if (exe.includes('/versions/')) return { pid: Number(pid), exe };
      }
    } catch {
      // gone, or not ours to read
    }
  }
  return null;
}

describe('signed updates of the desktop program', { timeout: 240_000 }, () => {
  const dir = mkdtempSync(join(tmpdir(), 'cvl-e2e-update-'));
  const account = workspace();
  const checks = [];
  let offer = 'good';
  let service;
  let updateHost;
  let port;
  let files;
  let signatures;

  before(async () => {
    assert.ok(await portIsFree(SERVICE_PORT), `port ${SERVICE_PORT} is taken: the host's build talks to a service there`);
    execFileSync('openssl', ['req', '-x509', '-newkey', 'ec', '-pkeyopt', 'ec_paramgen_curve:prime256v1', '-nodes', '-days', '1',
      '-subj', '/CN=127.0.0.1', '-addext', 'subjectAltName=IP:127.0.0.1',
      '-keyout', join(dir, 'tls.key'), '-out', join(dir, 'tls.crt')], { stdio: 'ignore' });
    const release = makeKeyPair(dir, 'release');
    const other = makeKeyPair(dir, 'other');
    const artefact = readFileSync(nextBinary);
    const tampered = Buffer.from(artefact);
    tampered[tampered.length >> 1] ^= 0xff;
    writeFileSync(join(dir, 'corvandel-0.2.0'), artefact);
    signatures = {
      release: sign(dir, release, 'corvandel-0.2.0'),
      other: sign(dir, other, 'corvandel-0.2.0'),
    };
    files = { artefact, tampered };

    // What each offer serves: the file's bytes, its signature, and how the download goes.
    const offers = {
      good: { body: artefact, signature: signatures.release },
      tampered: { body: tampered, signature: signatures.release },
      otherKey: { body: artefact, signature: signatures.other },
      truncated: { body: artefact, signature: signatures.release, cut: true },
      badSignature: { body: artefact, signature: 'untrusted comment: nothing\nnot a signature\n' },
      serverError: { body: artefact, signature: signatures.release, status: 500 },
    };
    updateHost = createServer({ key: readFileSync(join(dir, 'tls.key')), cert: readFileSync(join(dir, 'tls.crt')) }, async (req, res) => {
      const current = offers[offer];
      if (req.url === '/desktop/linux/x86_64/0.1.0') {
        checks.push(req.url);
        if (offer === 'none') return res.writeHead(204).end();
        res.writeHead(200, { 'content-type': 'application/json' });
        return res.end(JSON.stringify({ version: '0.2.0', notes: 'Faster billing', pub_date: '2027-01-04T10:00:00Z',
          url: `https://127.0.0.1:${port}/files/${offer}/corvandel-0.2.0`, signature: current.signature }));
      }
      if (req.url !== `/files/${offer}/corvandel-0.2.0`) return res.writeHead(404).end();
      if (current.status) return res.writeHead(current.status).end('broken');
      res.writeHead(200, { 'content-type': 'application/octet-stream', 'content-length': current.body.length });
      // In a few slices with pauses, so the banner can be seen counting up.
      const slice = Math.ceil(current.body.length / 4);
      for (let at = 0; at < current.body.length; at += slice) {
        if (current.cut && at >= slice * 2) return res.destroy();
        res.write(current.body.subarray(at, at + slice));
        await sleep(300);
      }
      res.end();
    });
    await new Promise((done) => updateHost.listen(0, '127.0.0.1', done));
    port = updateHost.address().port;

    service = await new Service({ port: SERVICE_PORT, webRoot: null }).start();
    await registerThroughApi(service, account);
  });

  after(async () => {
    updateHost?.close();
    await service?.dispose();
    rmSync(dir, { recursive: true, force: true });
  });

  function environment(local, overrides) {
    return {
      LOCALAPPDATA: local,
      CVL_VAULT_KEY_STORE: 'file',
      CVL_UPDATER_ENDPOINT: `https://127.0.0.1:${port}/desktop/{{target}}/{{arch}}/{{current_version}}`,
      CVL_UPDATER_PUBLIC_KEY: readFileSync(join(dir, 'release.pub')).toString('base64'),
      CVL_UPDATER_CA_FILE: join(dir, 'tls.crt'),
      ...overrides,
    };
  }

  async function withInstalledHost(fn, overrides = {}) {
    const local = mkdtempSync(join(dir, 'local-'));
    pastFirstWipe(dataFolderFor(local));
    const installRoot = installCopy(mkdtempSync(join(dir, 'install-')));
    const env = environment(local, overrides);
    const host = await startHost({ binary: join(installRoot, 'current', 'corvandel'), env });
    try {
      await host.waitFor(settled);
      await fn(host, installRoot, env);
    } finally {
      await host.close();
    }
  }

  it('refuses every bad download with its text and leaves the installed version alone', async () => {
    await withInstalledHost(async (host, installRoot) => {
      assert.deepEqual(checks, [], 'the sign-in page makes no check');
      const cases = [
        ['tampered', /^update signature: the signature does not match the file$/],
        ['otherKey', /^update signature: the file is signed with another key \([0-9A-F]{16}, expected [0-9A-F]{16}\)$/],
        ['truncated', /^update download: transfer closed with \d+ bytes remaining to read$/],
        ['badSignature', /^update signature: the signature file is not in the minisign format$/],
        ['serverError', /^update download: the update host answered with status 500$/],
      ];
      for (const [name, expected] of cases) {
        offer = name;
        const outcome = await host.run(downloadThroughBridge);
        assert.equal(outcome.type, 'string', name);
        assert.match(outcome.error, expected, name);
        if (name === 'tampered') {
          // The whole file came down before the signature refused it: the events add up.
          const [started, ...rest] = outcome.events;
          assert.deepEqual(started, { event: 'Started', data: { contentLength: files.tampered.length } });
          const progress = rest.filter((event) => event.event === 'Progress');
          assert.ok(progress.length >= 4);
          assert.equal(progress.reduce((sum, event) => sum + event.data.chunkLength, 0), files.tampered.length);
          assert.deepEqual(rest.at(-1), { event: 'Finished' });
        }
        assert.equal(readlinkSync(join(installRoot, 'current')), 'versions/0.1.0', name);
        assert.deepEqual(readdirSync(join(installRoot, 'versions')), ['0.1.0'], name);
      }
      offer = 'none';
      assert.deepEqual(await host.invoke('updater_check', {}), { ok: null });
    });
  });

  it('checks only over HTTPS and only with a certificate it trusts', async () => {
    offer = 'good';
    const cases = [
      [{ CVL_UPDATER_CA_FILE: '' }, /^update check: SSL certificate problem: self-signed certificate$/],
      [{ CVL_UPDATER_ENDPOINT: `http://127.0.0.1:${port}/desktop/{{target}}/{{arch}}/{{current_version}}` },
        new RegExp(`^update check: only HTTPS addresses are allowed, not http://127\\.0\\.0\\.1:${port}/desktop/linux/x86_64/0\\.1\\.0$`)],
    ];
    for (const [overrides, expected] of cases) {
      await withInstalledHost(async (host) => {
        const outcome = await host.invoke('updater_check', {});
        assert.equal(outcome.type, 'string');
        assert.match(outcome.error, expected);
      }, overrides);
    }
  });

  it('installs an offered update from the banner with progress and restarts into it', async () => {
    offer = 'good';
    checks.length = 0;
    await withInstalledHost(async (host, installRoot, env) => {
      await signIn(host, account);
      await host.waitFor(bodyHas('Corvandel 0.2.0 is available'), 30_000);
      assert.equal(checks.length, 1, 'one check per mount of the signed-in layout');

      await host.click(button('Install and restart'));
      const seen = await host.waitFor(
        `const b = [...document.querySelectorAll('button')].find((x) => /^Installing ([1-9]\\d?)%$/.test(x.textContent.trim()));
         return b ? b.textContent.trim() : false`, 30_000);
      assert.match(seen, /^Installing \d+%$/);

      const marker = `LOCALAPPDATA=${env.LOCALAPPDATA}`;
      let restarted = null;
      for (let tries = 0; tries < 300 && !restarted; tries++) {
        await sleep(100);
        restarted = hostProcessWith(marker);
        if (restarted && !restarted.exe.includes('/versions/0.2.0/')) restarted = null;
      }
      assert.ok(restarted, 'the host restarted into the new version');
      assert.equal(restarted.exe, join(installRoot, 'versions', '0.2.0', 'corvandel'));
      assert.equal(readlinkSync(join(installRoot, 'current')), 'versions/0.2.0');
      assert.deepEqual(readdirSync(join(installRoot, 'versions')).sort(), ['0.1.0', '0.2.0'], 'the previous version is kept');
      const version = spawnSync(join(installRoot, 'current', 'corvandel'), ['--version'], { encoding: 'utf8' });
      assert.equal(version.stdout, 'Corvandel 0.2.0\n');
      assert.ok(readFileSync(join(installRoot, 'current', 'corvandel')).equals(files.artefact));
    });
  });
});
