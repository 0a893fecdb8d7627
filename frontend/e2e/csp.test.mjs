// The browser build under the service's Content-Security-Policy: the headers of the web root, every
// page loaded without a single policy violation, and no framing by another page.
import assert from 'node:assert/strict';
import { after, before, describe, it } from 'node:test';
import { launchBrowser, newPage, openSignedIn, registerThroughApi, screenshotOnFailure, startService, workspace } from './harness.mjs';

const PUBLIC_PAGES = ['/login', '/register', '/forgot-password', '/reset-password?token=abc'];
const SIGNED_IN_PAGES = [
  '/',
  '/products',
  '/products/new',
  '/customers',
  '/customers/new',
  '/suppliers',
  '/manufacturers',
  '/tax-profiles',
  '/price-lists',
  '/billing',
  '/offline-drafts',
  '/sales/pos',
  '/sales/invoices',
  '/sales/invoices/new',
  '/sales/receipts',
  '/sales/returns',
  '/sales/accounts',
  '/settings/account',
  '/settings/users',
  '/settings/roles',
];

/** Records every policy violation the page reports (the DOM event carries what was blocked). */
async function watchViolations(page) {
  const violations = [];
  await page.context().exposeFunction('reportCspViolation', (violation) => {
    violations.push(`${violation.directive} blocked ${violation.blocked} (${violation.source})`);
  });
  await page.context().addInitScript(() => {
    document.addEventListener('securitypolicyviolation', (event) => {
      window.reportCspViolation({
        directive: event.violatedDirective,
        blocked: event.blockedURI,
        source: `${event.sourceFile}:${event.lineNumber}`,
      });
    });
  });
  return violations;
}

/** Lets the page settle: its requests answered and a frame drawn. */
async function settle(page) {
  await page.waitForLoadState('networkidle');
  await page.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => resolve())));
}

describe('content security policy of the browser build', () => {
  let service;
  let browser;
  const account = workspace();

  before(async () => {
    service = await startService();
    browser = await launchBrowser();
    await registerThroughApi(service, account);
  });

  after(async () => {
    await browser?.close();
    await service?.dispose();
  });

  it('serves the web root with the policy, frame-ancestors none and no referrer', async () => {
    const response = await fetch(`${service.origin}/`);
    assert.equal(response.status, 200);
    const policy = response.headers.get('content-security-policy') ?? '';
    for (const directive of ["default-src 'self'", "script-src 'self'", "style-src 'self'", "connect-src 'self'", "frame-ancestors 'none'"]) {
      assert.ok(policy.includes(directive), `${directive} in ${policy}`);
    }
    assert.equal(response.headers.get('referrer-policy'), 'no-referrer');
    assert.equal(response.headers.get('strict-transport-security'), null, 'plain HTTP here');
  });

  it('loads every public page with no policy violation', async () => {
    const page = await newPage(browser, service);
    const violations = await watchViolations(page);
    try {
      await screenshotOnFailure(page, 'csp-public', async () => {
        for (const path of PUBLIC_PAGES) {
          await page.goto(path);
          await page.locator('#root *').first().waitFor();
          await settle(page);
        }
        assert.deepEqual(violations, []);
      });
    } finally {
      await page.context().close();
    }
  });

  it('loads every page of a signed-in owner with no policy violation', async () => {
    const page = await openSignedIn(browser, service, account);
    const violations = await watchViolations(page);
    try {
      await screenshotOnFailure(page, 'csp-signed-in', async () => {
        for (const path of SIGNED_IN_PAGES) {
          await page.goto(path);
          await page.locator('#root *').first().waitFor();
          await settle(page);
          assert.deepEqual(violations, [], `after ${path}`);
        }
      });
    } finally {
      await page.context().close();
    }
  });

  it('refuses to be framed by another page', async () => {
    const page = await newPage(browser, service);
    const refusals = [];
    page.on('console', (message) => {
      if (/frame-ancestors/i.test(message.text())) refusals.push(message.text());
    });
    try {
      await page.setContent(`<iframe title="framed" src="${service.origin}/login"></iframe>`);
      const deadline = Date.now() + 10_000;
      while (refusals.length === 0 && Date.now() < deadline) await new Promise((resolve) => setTimeout(resolve, 100));
      assert.ok(refusals.length > 0, 'the browser reports the refused frame');
      const framed = page.frames().find((frame) => frame !== page.mainFrame());
      const app = framed ? await framed.locator('#root').count().catch(() => 0) : 0;
      assert.equal(app, 0, 'nothing of the app loads inside the frame');
    } finally {
      await page.context().close();
    }
  });
});
