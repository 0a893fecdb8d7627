// A small W3C WebDriver client for WebKitWebDriver driving the real host binary.
import { spawn } from 'node:child_process';
import { readdirSync, readFileSync } from 'node:fs';
import { createServer } from 'node:net';
import { setTimeout as sleep } from 'node:timers/promises';

export async function freePort() {
  return new Promise((resolve, reject) => {
    const server = createServer();
    server.unref();
    server.on('error', reject);
    server.listen(0, '127.0.0.1', () => {
      const { port } = server.address();
      server.close(() => resolve(port));
    });
  });
}

async function request(base, method, path, body, timeoutMs = 30000) {
  const response = await fetch(base + path, {
    method,
    headers: { 'content-type': 'application/json' },
    body: body === undefined ? undefined : JSON.stringify(body),
    signal: AbortSignal.timeout(timeoutMs),  // a lost session must fail the test, not hang it
  });
  const json = await response.json();
  if (!response.ok) throw new Error(`${method} ${path}: ${JSON.stringify(json.value)}`);
  return json.value;
}

// Starts a driver whose host process sees `env`, and opens a session on the host binary.
export async function startHost({ binary, env, args = ['--automation'] }) {
  const port = await freePort();
  const driver = spawn('WebKitWebDriver', [`--port=${port}`], {
    env: { ...process.env, ...env },
    stdio: ['ignore', 'pipe', 'pipe'],
  });
  let output = '';
  driver.stdout.on('data', (chunk) => (output += chunk));
  driver.stderr.on('data', (chunk) => (output += chunk));
  const base = `http://127.0.0.1:${port}`;
  for (let tries = 0; ; tries++) {
    try {
      await request(base, 'GET', '/status');
      break;
    } catch (error) {
      if (tries > 100) throw new Error(`WebKitWebDriver did not start: ${output}`);
      await sleep(50);
    }
  }
  const session = await request(base, 'POST', '/session', {
    capabilities: {
      alwaysMatch: { 'webkitgtk:browserOptions': { binary, args } },
    },
  });
  const id = session.sessionId;
  const call = (method, path, body, timeoutMs) => request(base, method, `/session/${id}${path}`, body, timeoutMs);
  return {
    output: () => output,
    call,
    // Runs an async function body in the page; `done` is its callback.
    async run(body, ...args) {
      const script = `const done = arguments[arguments.length - 1]; ${body}`;
      return call('POST', '/execute/async', { script, args });
    },
    // Calls a host command through the page's bridge: { ok } or { error } (and its JS type).
    async invoke(name, args) {
      return this.run(
        `window.__CORVANDEL_HOST__.invoke(arguments[0], arguments[1]).then(
           (ok) => done({ ok: ok === undefined ? '(undefined)' : ok }),
           (error) => done({ error, type: typeof error }));`,
        name,
        args,
      );
    },
    // A PNG of the window. WebKit's snapshot stalls once a page rendered without GPU
    // acceleration has gone idle, so it is taken while a fresh load is painting.
    async screenshot() {
      for (let attempt = 0; ; attempt++) {
        await call('POST', '/refresh', {});
        try {
          return Buffer.from(await call('GET', '/screenshot', undefined, 5000), 'base64');
        } catch (error) {
          if (attempt === 4) throw error;
        }
      }
    },
    // The element a sync script returns, as the driver's reference, or null.
    async element(script, ...args) {
      const value = await call('POST', '/execute/sync', { script, args });
      return value ? Object.values(value)[0] : null;
    },
    // Waits until the script returns an element, then types `text` into it.
    async type(script, text) {
      const id = await this.elementSoon(script);
      await call('POST', `/element/${id}/value`, { text });
    },
    async click(script) {
      const id = await this.elementSoon(script);
      await call('POST', `/element/${id}/click`, {});
    },
    async elementSoon(script, timeoutMs = 20000) {
      const started = Date.now();
      for (;;) {
        const id = await this.element(script).catch(() => null);
        if (id) return id;
        if (Date.now() - started > timeoutMs) throw new Error(`no element for: ${script}`);
        await sleep(100);
      }
    },
    async waitFor(predicateBody, timeoutMs = 20000) {
      const started = Date.now();
      while (Date.now() - started < timeoutMs) {
        const value = await call('POST', '/execute/sync', { script: predicateBody, args: [] }).catch(() => false);
        if (value) return value;
        await sleep(100);
      }
      throw new Error(`timed out waiting for: ${predicateBody}`);
    },
    async close() {
      await request(base, 'DELETE', `/session/${id}`).catch(() => {});
      if (driver.exitCode === null) {
        const exited = new Promise((resolve) => driver.once('exit', resolve));
        driver.kill('SIGKILL');
        await exited;
      }
      killHostsWith(env);
    },
  };
}

// A host that restarted itself may have slipped out of the driver's hands: end every process of
// the binary that runs with this test's environment.
function killHostsWith(env) {
  const marker = Object.entries(env).map(([key, value]) => `${key}=${value}`).find((entry) => entry.includes('/'));
  if (!marker) return;
  for (const pid of readdirSync('/proc').filter((name) => /^\d+$/.test(name))) {
    try {
      const environ = readFileSync(`/proc/${pid}/environ`, 'latin1').split('\0');
      if (environ.includes(marker)) process.kill(Number(pid), 'SIGKILL');
    } catch {
      // gone already, or not ours to read
    }
  }
}
