// Shared support for the browser tests: the real service on a fresh data folder, serving the
// browser build, and headless Chromium driven through playwright-core.
import { spawn } from 'node:child_process';
import { mkdirSync, mkdtempSync, readFileSync, rmSync, statSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { createInterface } from 'node:readline';
import { fileURLToPath } from 'node:url';
import { chromium } from 'playwright-core';

const FRONTEND = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..');
const REPO = path.resolve(FRONTEND, '..');
const SERVICE_BIN = process.env.CVL_SERVICE_BIN ?? path.join(REPO, 'build/bin/corvandel-service');
const WEB_ROOT = process.env.CVL_WEB_ROOT ?? path.join(FRONTEND, 'dist');
const CHROMIUM = process.env.CVL_CHROMIUM ?? '/usr/bin/chromium';
export const SCREENSHOTS = path.join(FRONTEND, 'test-results');

// Without the background-networking flags Chromium keeps dialling out to a closed network.
const CHROMIUM_ARGS = [
  '--no-sandbox',
  '--disable-gpu',
  '--disable-quic',
  '--no-first-run',
  '--disable-background-networking',
  '--disable-component-update',
  '--disable-sync',
];

const START_TIMEOUT_MS = 15_000;

/**
 * One running service. `stop` and `start` keep the data folder and the port, so a test can take
 * the service away from a page and bring it back at the same address.
 */
export class Service {
  /**
   * `webRoot` null: the API alone, for clients that carry their own pages (the desktop host).
   * `args` and `env`: further options of `serve` and variables of its environment.
   */
  constructor({ port = 0, webRoot = WEB_ROOT, args = [], env = {} } = {}) {
    this.args = args;
    this.env = env;
    this.dataDir = mkdtempSync(path.join(tmpdir(), 'cvl-e2e-'));
    this.webRoot = webRoot;
    this.port = port;
    this.origin = '';
    this.child = null;
    this.log = [];
  }

  async start() {
    const child = spawn(
      SERVICE_BIN,
      ['serve', '--data', this.dataDir, '--port', String(this.port), ...(this.webRoot ? ['--web-root', this.webRoot] : []), ...this.args],
      { stdio: ['ignore', 'pipe', 'pipe'], env: { ...process.env, ...this.env } },
    );
    this.child = child;
    child.stderr.on('data', (chunk) => this.log.push(String(chunk)));
    const firstLine = await new Promise((resolve, reject) => {
      const timer = setTimeout(() => reject(new Error(`service did not start:\n${this.log.join('')}`)), START_TIMEOUT_MS);
      const lines = createInterface({ input: child.stdout });
      lines.once('line', (line) => {
        clearTimeout(timer);
        resolve(line);
      });
      child.once('error', (error) => {
        clearTimeout(timer);
        reject(error);
      });
      child.once('exit', (code) => {
        clearTimeout(timer);
        reject(new Error(`service exited with ${code}:\n${this.log.join('')}`));
      });
    });
    const match = /(http:\/\/[^\s]+)/.exec(firstLine);
    if (!match) throw new Error(`no address on the service's first line: ${firstLine}`);
    this.origin = match[1].replace(/\/+$/, '');
    this.port = Number(new URL(this.origin).port);
    return this;
  }

  async stop() {
    const child = this.child;
    this.child = null;
    if (!child || child.exitCode !== null) return;
    const exited = new Promise((resolve) => child.once('exit', resolve));
    child.kill('SIGTERM');
    const timer = setTimeout(() => child.kill('SIGKILL'), 5_000);
    await exited;
    clearTimeout(timer);
  }

  async dispose() {
    await this.stop();
    rmSync(this.dataDir, { recursive: true, force: true });
  }

  /** A JSON request to the Service API; resolves with { status, body }. */
  async request(method, apiPath, { body, token, headers: extra = {} } = {}) {
    const headers = { Accept: 'application/json', ...extra };
    if (body !== undefined) headers['Content-Type'] = 'application/json';
    if (token) headers.Authorization = `Bearer ${token}`;
    const response = await fetch(`${this.origin}/api/v1${apiPath}`, {
      method,
      headers,
      body: body === undefined ? undefined : JSON.stringify(body),
    });
    const text = await response.text();
    return { status: response.status, body: text ? JSON.parse(text) : undefined };
  }
}

export async function startService() {
  return new Service().start();
}

export async function launchBrowser() {
  return chromium.launch({ executablePath: CHROMIUM, headless: true, args: CHROMIUM_ARGS });
}

/** A fresh browser profile (own local and session storage) with a desktop-sized window. */
export async function newPage(browser, service) {
  const context = await browser.newContext({ baseURL: service.origin, viewport: { width: 1366, height: 900 } });
  const page = await context.newPage();
  page.setDefaultTimeout(15_000);
  return page;
}

const CONTENT_TYPES = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript; charset=utf-8',
  '.css': 'text/css; charset=utf-8',
  '.svg': 'image/svg+xml',
  '.png': 'image/png',
  '.woff2': 'font/woff2',
  '.json': 'application/json',
};

function buildFile(pathname) {
  const candidate = path.join(WEB_ROOT, path.normalize(decodeURIComponent(pathname)).replace(/^([/\\])+/, ''));
  const inside = candidate.startsWith(WEB_ROOT + path.sep);
  if (inside && statSync(candidate, { throwIfNoEntry: false })?.isFile()) return candidate;
  return path.join(WEB_ROOT, 'index.html');
}

/**
 * Serves the browser build to this context from disk, as an installed client has its pages while
 * the service is down; API requests still go to the (stopped) service. Returns the undo.
 */
export async function serveBuildFromDisk(context, service) {
  const matcher = (url) => url.origin === service.origin && !url.pathname.startsWith('/api/');
  const handler = (route) => {
    const file = buildFile(new URL(route.request().url()).pathname);
    const type = CONTENT_TYPES[path.extname(file)] ?? 'application/octet-stream';
    return route.fulfill({ status: 200, contentType: type, body: readFileSync(file) });
  };
  await context.route(matcher, handler);
  return () => context.unroute(matcher, handler);
}

export async function screenshot(page, name) {
  mkdirSync(SCREENSHOTS, { recursive: true });
  // Finite animations (the card's fade-in) are run to their end first.
  await page.screenshot({ path: path.join(SCREENSHOTS, `${name}.png`), fullPage: true, animations: 'disabled' });
}

let counter = 0;

/** A registration with a code nobody else in this run uses. */
export function workspace(overrides = {}) {
  counter += 1;
  const suffix = `${process.pid.toString(36)}${counter}`;
  return {
    legalName: 'Asha Pharma Distributors',
    stateCode: '27',
    phone: '9820012345',
    tenantCode: `asha-${suffix}`,
    adminFullName: 'Asha Rao',
    adminEmail: `asha.${suffix}@example.in`,
    adminUsername: 'asha',
    adminPassword: 'Secret123',
    ...overrides,
  };
}

/** Registers through the API and waits for the workspace to be ready (for tests not about registration). */
export async function registerThroughApi(service, account) {
  const { status, body } = await service.request('POST', '/public/tenants/register', {
    body: {
      legalName: account.legalName,
      tradeName: '',
      gstin: null,
      stateCode: account.stateCode,
      state: 'Maharashtra',
      city: '',
      phone: account.phone,
      tenantCode: account.tenantCode,
      adminFullName: account.adminFullName,
      adminEmail: account.adminEmail,
      adminUsername: account.adminUsername,
      adminPassword: account.adminPassword,
    },
  });
  if (status !== 202 && status !== 201) throw new Error(`registration answered ${status}: ${JSON.stringify(body)}`);
  const deadline = Date.now() + 30_000;
  for (;;) {
    const job = await service.request('GET', `/public/tenants/provisioning/${body.jobId}`);
    if (job.body?.status === 'SUCCEEDED') return;
    if (job.body?.status === 'FAILED' || Date.now() > deadline) throw new Error(`provisioning: ${JSON.stringify(job.body)}`);
    await new Promise((resolve) => setTimeout(resolve, 200));
  }
}

/** Signs in through the page, which must be showing the sign-in form. */
export async function signIn(page, account, { password = account.adminPassword, username = account.adminUsername } = {}) {
  await page.getByLabel('Organization code').fill(account.tenantCode);
  await page.getByLabel('Username or email').fill(username);
  await page.getByLabel('Password', { exact: true }).fill(password);
  await page.getByRole('button', { name: 'Sign in' }).click();
}

export async function loginThroughApi(service, account, username = account.adminUsername, password = account.adminPassword) {
  const { status, body } = await service.request('POST', '/auth/login', {
    body: { tenantCode: account.tenantCode, username, password, clientType: 'WEB' },
  });
  if (status !== 200) throw new Error(`login answered ${status}: ${JSON.stringify(body)}`);
  return body;
}

/** Runs one test's steps on a page and keeps a full-page screenshot of it when they fail. */
export async function screenshotOnFailure(page, name, steps) {
  try {
    return await steps();
  } catch (error) {
    await screenshot(page, name).catch(() => undefined);
    throw error;
  }
}

/** A fresh browser profile signed in through the sign-in page, waiting for the layout. */
export async function openSignedIn(browser, service, account, credentials) {
  const page = await newPage(browser, service);
  await page.goto('/login');
  await signIn(page, account, credentials);
  await page.waitForURL((url) => url.pathname === '/');
  await page.getByRole('navigation', { name: 'Main' }).waitFor();
  return page;
}

/**
 * Creates a role holding exactly `permissions` and a user with only that role, through the API as
 * the owner whose access token is given. Resolves with the user's credentials.
 */
export async function createUserWithPermissions(service, token, account, { roleCode, permissions, username, password }) {
  const role = await service.request('POST', '/roles', {
    token,
    body: { code: roleCode, name: roleCode.replace(/_/g, ' '), description: null, permissions },
  });
  if (role.status !== 201) throw new Error(`role answered ${role.status}: ${JSON.stringify(role.body)}`);
  const user = await service.request('POST', '/users', {
    token,
    body: {
      fullName: `${roleCode} user`,
      username,
      email: `${username}.${account.tenantCode}@example.in`,
      phone: null,
      roleIds: [role.body.id],
      branchIds: [],
      warehouseIds: [],
      defaultBranchId: null,
      defaultWarehouseId: null,
      password,
    },
  });
  if (user.status !== 201) throw new Error(`user answered ${user.status}: ${JSON.stringify(user.body)}`);
  return { username, password };
}

// Fixtures through the API, for tests and benchmarks that start from a stocked workspace.

/** YYYY-MM-DD of the UTC day `days` after today. */
export function utcDay(days) {
  const date = new Date();
  date.setUTCDate(date.getUTCDate() + days);
  return date.toISOString().slice(0, 10);
}

/** The service's answer, or a failure naming what was asked and what came back. */
export async function expectStatus(service, token, method, apiPath, body, statuses = [200, 201], headers = {}) {
  const answer = await service.request(method, apiPath, { token, body, headers });
  if (!statuses.includes(answer.status)) {
    throw new Error(`${method} ${apiPath} answered ${answer.status}: ${JSON.stringify(answer.body)}`);
  }
  return answer.body;
}

/** A tablet sold one at a time, batch-tracked, with the given barcodes. */
export function productBody(taxProfileId, { name, strength, mrp, sellingPrice, barcodes = [] }) {
  return {
    code: null, name, genericName: null, brandName: null, manufacturerId: null, composition: null, categoryId: null,
    dosageForm: 'TABLET', strength, hsnCode: '30049099', taxProfileId, scheduleCode: 'NONE', baseUnit: 'TAB',
    mrp, ptr: null, pts: null, purchasePrice: null, sellingPrice, maxDiscountPct: null, reorderLevel: null,
    isBatchTracked: true,
    packings: [
      { id: null, unitCode: 'TAB', label: 'Tablet', unitsPerPack: '1', isPriceUnit: true, isDefaultSale: true, isDefaultPurchase: true },
    ],
    barcodes,
  };
}

export function customerBody(name, { phone = '9822012345', creditLimit = '50000' } = {}) {
  return {
    code: null, name, customerType: 'MEDICAL_SHOP', contactPerson: null, gstin: null, pan: null, drugLicenceNo: null,
    drugLicenceNo2: null, drugLicenceValidTo: null, phone, whatsappOptIn: false, email: null,
    stateCode: '27', state: 'Maharashtra', creditLimit, creditDays: '30', priceListId: null,
    defaultDiscountPct: null, status: 'ACTIVE', notes: null, addresses: [],
  };
}

/**
 * Creates the products (each `{ name, strength, mrp, sellingPrice, gst, barcodes }`, ids filled
 * in) with one opening batch of `quantity` each in the workspace's first warehouse. Resolves with
 * that warehouse's id.
 */
export async function stockedProducts(service, token, products, quantity = '1000') {
  const lookups = await expectStatus(service, token, 'GET', '/lookups');
  const warehouseId = lookups.warehouses[0].id;
  const profile = (name) => lookups.taxProfiles.find((entry) => entry.name === name).id;
  for (const product of products) {
    const created = await expectStatus(service, token, 'POST', '/products', productBody(profile(product.gst), product));
    product.id = created.product.id;
  }
  await expectStatus(service, token, 'POST', '/stock-adjustments', {
    warehouseId,
    adjustmentType: 'OPENING',
    reason: 'Opening stock',
    items: products.map((product, index) => ({
      productId: product.id,
      batchNo: `OP-${index + 1}`,
      expiryDate: utcDay(700),
      mfgDate: null,
      mrp: product.mrp,
      unitCost: '1',
      quantity,
    })),
  });
  return warehouseId;
}

export async function createCustomer(service, token, name, options) {
  const created = await expectStatus(service, token, 'POST', '/customers', customerBody(name, options));
  return { id: created.customer.id, code: created.customer.code, name };
}
