// The Debian packages on this machine: CPack builds both from the build folder, dpkg installs
// them, the service starts the way its unit says (as its own user, with its options file; no
// systemd runs here), a workspace signs in over HTTP, and removing the packages keeps the data.
import assert from 'node:assert/strict';
import { execFileSync, spawn, spawnSync } from 'node:child_process';
import { existsSync, mkdtempSync, readFileSync, readdirSync, rmSync, statSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { createInterface } from 'node:readline';
import { test } from 'node:test';

import { Service, loginThroughApi, registerThroughApi, workspace } from '../../frontend/e2e/harness.mjs';
import { freePort } from '../e2e/webdriver.mjs';

const root = resolve(import.meta.dirname, '../..');
const DATA = '/var/lib/corvandel';
const UNIT = '/usr/lib/systemd/system/corvandel-service.service';
const CONF = '/etc/corvandel/service.conf';

const run = (command, args) => execFileSync(command, args, { encoding: 'utf8', stdio: ['ignore', 'pipe', 'pipe'] });
const installed = (name) => spawnSync('dpkg-query', ['-W', '-f=${Status}', name], { encoding: 'utf8' }).stdout === 'install ok installed';
const userExists = () => spawnSync('getent', ['passwd', 'corvandel']).status === 0;

/** The unit's command line with the options file's variable put in, as systemd would. */
function unitCommand() {
  const unit = readFileSync(UNIT, 'utf8');
  const user = /^User=(.+)$/m.exec(unit)[1];
  assert.match(unit, /^EnvironmentFile=\/etc\/corvandel\/service\.conf$/m);
  const options = /^CORVANDEL_SERVE_OPTIONS="(.*)"$/m.exec(readFileSync(CONF, 'utf8'))[1];
  const exec = /^ExecStart=(.+)$/m.exec(unit)[1].replace('$CORVANDEL_SERVE_OPTIONS', options);
  return { user, words: exec.split(/\s+/) };
}

async function startAs(user, words) {
  const child = spawn('setpriv', [`--reuid=${user}`, `--regid=${user}`, '--init-groups', ...words], { stdio: ['ignore', 'pipe', 'pipe'] });
  let log = '';
  child.stderr.on('data', (chunk) => (log += chunk));
  const line = await new Promise((done, fail) => {
    createInterface({ input: child.stdout }).once('line', done);
    child.once('exit', (code) => fail(new Error(`the service ended with ${code}: ${log}`)));
  });
  const origin = /(http:\/\/\S+)/.exec(line)[1].replace(/\/+$/, '');
  return { child, api: Object.assign(Object.create(Service.prototype), { origin }) };
}

const canInstall = process.getuid?.() === 0 && spawnSync('dpkg', ['--version']).status === 0;

test('the packages install, serve a sign-in over HTTP and leave the data when removed', { skip: !canInstall && 'needs root and dpkg', timeout: 120_000 }, async () => {
  assert.ok(!installed('corvandel') && !installed('corvandel-service'), 'the packages are installed already');
  assert.ok(!existsSync(DATA), `${DATA} exists already`);
  const hadUser = userExists();
  const out = mkdtempSync(join(tmpdir(), 'cvl-packages-'));
  let service = null;
  try {
    run('cpack', ['-G', 'DEB', '--config', join(root, 'build/CPackConfig.cmake'), '-B', out]);
    const debs = readdirSync(out).filter((name) => name.endsWith('.deb')).sort();
    assert.deepEqual(debs, ['corvandel-service_0.1.0_amd64.deb', 'corvandel_0.1.0_amd64.deb']);
    run('dpkg', ['-i', ...debs.map((name) => join(out, name))]);

    assert.equal(run('/usr/bin/corvandel', ['--version']), 'Corvandel 0.1.0\n');
    const entry = readFileSync('/usr/share/applications/corvandel.desktop', 'utf8');
    assert.match(entry, /^Exec=corvandel$/m);
    assert.match(entry, /^Icon=corvandel$/m);
    assert.ok(statSync('/usr/share/icons/hicolor/128x128/apps/corvandel.png').size > 0);
    assert.ok(userExists(), 'the service has its own user');
    assert.equal(statSync(DATA).uid, Number(run('id', ['-u', 'corvandel']).trim()));

    // As the unit runs it, on a free port instead of the options file's.
    const { user, words } = unitCommand();
    assert.equal(user, 'corvandel');
    const port = words.indexOf('--port');
    words[port + 1] = String(await freePort());
    const started = await startAs(user, words);
    service = started.child;
    const account = workspace();
    await registerThroughApi(started.api, account);
    const session = await loginThroughApi(started.api, account);
    assert.equal(typeof session.accessToken, 'string');
    const page = await fetch(started.api.origin + '/');
    assert.equal(page.status, 200, 'the browser build is served from the package');
    service.kill('SIGTERM');
    await new Promise((done) => service.once('exit', done));
    service = null;

    run('dpkg', ['-r', 'corvandel', 'corvandel-service']);
    assert.ok(!existsSync('/usr/bin/corvandel-service') && !existsSync('/usr/bin/corvandel'));
    assert.ok(readdirSync(DATA).length > 0, 'the data stays after removal');
  } finally {
    service?.kill('SIGKILL');
    spawnSync('dpkg', ['-P', 'corvandel', 'corvandel-service'], { stdio: 'ignore' });
    // What this test made, and only that: the machine is left as it was.
    rmSync(DATA, { recursive: true, force: true });
    if (!hadUser && userExists()) spawnSync('deluser', ['--system', '--quiet', 'corvandel'], { stdio: 'ignore' });
    rmSync(out, { recursive: true, force: true });
  }
});
