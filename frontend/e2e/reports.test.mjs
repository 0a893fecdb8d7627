// Reports against the real service on the demo workspace: daily sales for the last month run on
// the screen, with its totals row, then saved as an Excel workbook and as a PDF.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { readFileSync } from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { after, before, describe, it } from 'node:test';
import { Service, launchBrowser, openSignedIn, screenshotOnFailure, utcDay } from './harness.mjs';

const REPO = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');
const SERVICE_BIN = process.env.CVL_SERVICE_BIN ?? path.join(REPO, 'build/bin/corvandel-service');

/** Seeds the demo workspace into the service's data folder; answers the owner's password. */
function seedDemo(service) {
  const printed = execFileSync(SERVICE_BIN, ['seed-demo', '--data', service.dataDir], { encoding: 'utf8' });
  const owner = /^\s*owner\s+(\S+)/m.exec(printed);
  if (!owner) throw new Error(`seed-demo printed no owner password:\n${printed}`);
  return owner[1];
}

describe('reports', () => {
  let service;
  let browser;
  let page;
  const account = { tenantCode: 'demo', adminUsername: 'owner', adminPassword: '' };

  before(async () => {
    service = new Service();
    account.adminPassword = seedDemo(service);
    await service.start();
    browser = await launchBrowser();
    page = await openSignedIn(browser, service, account);
  });

  after(async () => {
    await browser?.close();
    await service?.stop();
  });

  it('runs daily sales for the demo data and exports it as Excel and PDF', async () => {
    await screenshotOnFailure(page, 'reports-daily-sales', async () => {
      await page.getByRole('navigation', { name: 'Main' }).getByRole('link', { name: 'Reports' }).click();
      const choice = page.getByRole('combobox', { name: 'Report' });
      await choice.waitFor();
      assert.equal(await choice.inputValue(), 'daily-sales');
      await page.getByLabel('From').fill(utcDay(-30));
      await page.getByRole('button', { name: 'Run report' }).click();

      const table = page.getByRole('table');
      await table.waitFor();
      const rows = await table.locator('tbody tr').count();
      assert.ok(rows > 0, 'the demo has sales in the last month');
      await page.getByText(new RegExp(`From: ${utcDay(-30)} · To: ${utcDay(0)} · ${rows} row\\(s\\)`)).waitFor();
      const footer = await table.locator('tfoot td').allTextContents();
      assert.equal(footer[0], 'Total');
      assert.match(footer.at(-1) ?? '', /^₹[\d,]+\.\d\d$/);

      for (const [button, extension, magic] of [
        ['Excel', 'xlsx', 'PK'],
        ['PDF', 'pdf', '%PDF'],
      ]) {
        const [download] = await Promise.all([page.waitForEvent('download'), page.getByRole('button', { name: button }).click()]);
        assert.equal(download.suggestedFilename(), `daily-sales-${utcDay(0)}.${extension}`);
        const bytes = readFileSync(await download.path());
        assert.equal(bytes.subarray(0, magic.length).toString('latin1'), magic);
        assert.ok(bytes.length > 1000);
      }
    });
  });
});
