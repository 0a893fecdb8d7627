// The signed-in frame against the real service: permissions, account settings and the offline
// frame with its reconnect.
import assert from 'node:assert/strict';
import { after, before, describe, it } from 'node:test';
import {
  launchBrowser,
  loginThroughApi,
  newPage,
  registerThroughApi,
  serveBuildFromDisk,
  signIn,
  startService,
  workspace,
} from './harness.mjs';

const NO_ACCESS = 'You do not have access to this page.';

async function openSignedIn(browser, service, account, credentials) {
  const page = await newPage(browser, service);
  await page.goto('/login');
  await signIn(page, account, credentials);
  await page.waitForURL((url) => url.pathname === '/');
  await page.getByRole('navigation', { name: 'Main' }).waitFor();
  return page;
}

describe('the signed-in frame', () => {
  let service;
  let browser;
  const account = workspace();

  before(async () => {
    service = await startService();
    await registerThroughApi(service, account);
    browser = await launchBrowser();
  });

  after(async () => {
    await browser?.close();
    await service?.dispose();
  });

  it('tells a user without USER_VIEW that /settings/users is not theirs', async () => {
    const owner = await loginThroughApi(service, account);
    const roles = await service.request('GET', '/roles', { token: owner.accessToken });
    const list = Array.isArray(roles.body) ? roles.body : roles.body.items;
    const clerkRole = list.find((role) => role.code === 'BILLING_CLERK');
    assert.ok(clerkRole, `no BILLING_CLERK role in ${JSON.stringify(roles.body)}`);
    const clerk = { username: 'clerk1', password: 'Clerk1234' };
    const created = await service.request('POST', '/users', {
      token: owner.accessToken,
      body: {
        fullName: 'Counter Clerk',
        username: clerk.username,
        email: `clerk.${account.tenantCode}@example.in`,
        phone: null,
        roleIds: [clerkRole.id],
        branchIds: [],
        warehouseIds: [],
        defaultBranchId: null,
        defaultWarehouseId: null,
        password: clerk.password,
      },
    });
    assert.equal(created.status, 201, JSON.stringify(created.body));

    const page = await openSignedIn(browser, service, account, clerk);
    try {
      const navigation = page.getByRole('navigation', { name: 'Main' });
      assert.equal(await navigation.getByRole('link', { name: 'Users' }).count(), 0);
      await page.goto('/settings/users');
      await page.getByText(NO_ACCESS, { exact: true }).waitFor();
    } finally {
      await page.context().close();
    }
  });

  it('changes the password in account settings and lists the sessions', async () => {
    const page = await openSignedIn(browser, service, account);
    try {
      await page.goto('/settings/account');
      await page.getByRole('heading', { name: 'Account settings' }).waitFor();
      const next = 'Changed5678';
      await page.getByLabel('Current password').fill(account.adminPassword);
      await page.getByLabel('New password', { exact: true }).fill(next);
      await page.getByLabel('Confirm new password').fill(next);
      await page.getByRole('button', { name: 'Update password' }).click();
      await page.getByText('Password changed. Other sessions were signed out.').waitFor();
      account.adminPassword = next;

      // This browser's own session survives and is listed.
      const sessions = page.locator('section', { hasText: 'Active sessions' }).getByRole('row');
      await sessions.nth(1).waitFor();
      assert.ok((await sessions.count()) >= 2, 'a header row and at least one session');
      assert.match(await sessions.nth(1).innerText(), /WEB/);

      // The new password is the one that works now.
      const refused = await service.request('POST', '/auth/login', {
        body: { tenantCode: account.tenantCode, username: account.adminUsername, password: 'Secret123', clientType: 'WEB' },
      });
      assert.equal(refused.status, 401);
      await loginThroughApi(service, account);
    } finally {
      await page.context().close();
    }
  });

  it('opens the offline frame from a remembered session, and Reconnect restores the layout', async () => {
    const page = await openSignedIn(browser, service, account);
    try {
      await service.stop();
      const stopServing = await serveBuildFromDisk(page.context(), service);
      await page.reload();
      const reconnect = page.getByRole('button', { name: 'Reconnect' });
      await reconnect.waitFor();
      await page.getByText(`Offline · Asha Pharma Distributors · ${account.adminFullName}`).waitFor();
      assert.equal(await page.getByRole('navigation', { name: 'Main' }).count(), 0);

      // Still down: the frame stays and says so.
      await reconnect.click();
      await page.getByText('Still cannot reach the Corvandel server.').waitFor();

      await service.start();
      await stopServing();
      await reconnect.click();
      await page.getByRole('navigation', { name: 'Main' }).waitFor();
      assert.equal(await page.getByRole('button', { name: 'Reconnect' }).count(), 0);
      await page.getByText(account.adminFullName).first().waitFor();
    } finally {
      await page.context().close();
    }
  });
});
