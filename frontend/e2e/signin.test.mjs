// Registration, sign-in, the return to a deep link and sign-out, in the browser build against the
// real service.
import assert from 'node:assert/strict';
import { after, before, describe, it } from 'node:test';
import { launchBrowser, newPage, registerThroughApi, screenshot, signIn, startService, workspace } from './harness.mjs';

const SECTIONS = ['Masters', 'Sales', 'Purchases', 'Inventory', 'Delivery', 'Accounts', 'Administration'];

describe('sign-in and registration', () => {
  let service;
  let browser;
  let page;
  const account = workspace();

  before(async () => {
    service = await startService();
    browser = await launchBrowser();
    page = await newPage(browser, service);
  });

  after(async () => {
    await browser?.close();
    await service?.dispose();
  });

  it('registers a workspace and watches the set-up reach "Continue to sign in"', async () => {
    await page.goto('/register');
    await page.getByRole('heading', { name: 'Create your Corvandel workspace' }).waitFor();
    await page.getByLabel('Registered business name').fill(account.legalName);
    await page.getByLabel('State').selectOption(account.stateCode);
    await page.getByLabel('Phone').fill(account.phone);
    // Typed in capitals with blanks around it: the workspace gets the trimmed lower-case code.
    await page.getByLabel('Organization code').fill(`  ${account.tenantCode.toUpperCase()} `);
    await page.getByLabel('Full name').fill(account.adminFullName);
    await page.getByLabel('Email').fill(account.adminEmail);
    await page.getByLabel('Username').fill(account.adminUsername);
    // Required fields carry a star in their label.
    await page.getByLabel(/^Password\W*$/).fill(account.adminPassword);
    await page.getByLabel('Confirm password').fill(account.adminPassword);
    await page.getByRole('button', { name: 'Create workspace' }).click();

    await page.getByRole('heading', { name: 'Setting up your Corvandel workspace' }).waitFor();
    await page.getByText(`Organization code: ${account.tenantCode}`, { exact: true }).waitFor();
    const proceed = page.getByRole('button', { name: 'Continue to sign in' });
    await proceed.waitFor();
    const rows = page.getByRole('list', { name: 'Setup steps' }).getByRole('listitem');
    assert.deepEqual(await rows.evaluateAll((items) => items.map((item) => item.dataset.state)), Array(5).fill('done'));
    await screenshot(page, 'registration-progress');

    await proceed.click();
    await page.waitForURL('**/login');
    await page.getByRole('heading', { name: 'Sign in to Corvandel' }).waitFor();
    assert.equal(await page.getByLabel('Organization code').inputValue(), account.tenantCode);
    await screenshot(page, 'sign-in');
  });

  it('refuses a wrong password with the service message and no navigation', async () => {
    await page.getByLabel('Username or email').fill(account.adminUsername);
    await page.getByLabel('Password', { exact: true }).fill('Wrong1234');
    await page.getByRole('button', { name: 'Sign in' }).click();
    const refused = await service.request('POST', '/auth/login', {
      body: { tenantCode: account.tenantCode, username: account.adminUsername, password: 'Wrong1234', clientType: 'WEB' },
    });
    assert.equal(refused.status, 401);
    const failure = page.getByRole('alert');
    await failure.waitFor();
    assert.equal((await failure.textContent()).trim(), refused.body.detail);
    assert.match(page.url(), /\/login$/);
  });

  it('signs the owner in with the filled-in code; every navigation section is there', async () => {
    await page.getByLabel('Username or email').fill(account.adminUsername);
    await page.getByLabel('Password', { exact: true }).fill(account.adminPassword);
    await page.getByRole('button', { name: 'Sign in' }).click();
    await page.waitForURL((url) => url.pathname === '/');
    const navigation = page.getByRole('navigation', { name: 'Main' });
    await navigation.waitFor();
    for (const section of SECTIONS) {
      assert.equal(await navigation.getByText(section, { exact: true }).count(), 1, `section ${section}`);
    }
    await screenshot(page, 'layout');
  });

  it('signs out back to the sign-in page, and the layout stays closed', async () => {
    await page.getByRole('button', { name: 'Sign out' }).first().click();
    await page.waitForURL('**/login');
    await page.goto('/');
    await page.waitForURL('**/login');
    await page.getByRole('heading', { name: 'Sign in to Corvandel' }).waitFor();
  });

  it('returns an anonymous deep link to the same path after sign-in', async () => {
    const other = workspace();
    await registerThroughApi(service, other);
    const fresh = await newPage(browser, service);
    try {
      await fresh.goto('/settings/account?tab=1');
      await fresh.waitForURL('**/login');
      assert.equal(await fresh.getByLabel('Organization code').inputValue(), '', 'a new browser has no last code');
      await signIn(fresh, other);
      await fresh.waitForURL((url) => url.pathname === '/settings/account' && url.search === '?tab=1');
      await fresh.getByRole('heading', { name: 'Account settings' }).waitFor();
    } finally {
      await fresh.context().close();
    }
  });
});
