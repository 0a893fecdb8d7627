// Scan-to-total latency of the billing workstation: headless Chromium against the real service,
// a barcode typed as a scanner types it, timed inside the page from the keydown of Enter to the
// DOM change of the total. Prints a Markdown report.
//   node bench/workstation/measure.mjs [--scans N] [--warmup N] [--max-lines N] [--products N] [--cpu-slowdown N]
//     [--profile]: a CPU profile of the page over the measured scans, build/bench/workstation/scans.cpuprofile
import { mkdirSync, writeFileSync } from 'node:fs';
import {
  launchBrowser,
  loginThroughApi,
  openSignedIn,
  registerThroughApi,
  startService,
  stockedProducts,
  workspace,
} from '../../frontend/e2e/harness.mjs';
import { figure } from '../lib/figure.mjs';

function option(name, fallback) {
  const index = process.argv.indexOf(name);
  return Number(index >= 0 ? process.argv[index + 1] : fallback);
}

const SCANS = option('--scans', 200);
const WARMUP = option('--warmup', 10);
const MAX_LINES = option('--max-lines', 30);
const PRODUCTS = option('--products', 40);
// Chromium's CPU throttling (DevTools' "N× slowdown"): the page's own work as on a slower counter PC.
const CPU_SLOWDOWN = option('--cpu-slowdown', 1);
const PROFILE = process.argv.includes('--profile');
const PROFILE_FILE = 'build/bench/workstation/scans.cpuprofile';
const TARGET_P95_MS = 100;

/** Thirteen digits, all the same length, so that no code is a part of another. */
const barcodeOf = (index) => `89010${String(index + 1).padStart(8, '0')}`;

function percentile(values, fraction) {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.min(sorted.length - 1, Math.ceil(fraction * sorted.length) - 1)];
}

/** A fixed pseudo-random walk over the products, so that runs compare: repeats add to a line. */
function* productChoices(count) {
  let state = 20_250_101;
  for (;;) {
    state = (state * 1_103_515_245 + 12_345) % 2 ** 31;
    // The low bits of this generator repeat quickly; the high ones do not.
    yield Math.floor(state / 65_536) % count;
  }
}

/**
 * Runs in the page: stamps the keydown of Enter in the scan box (capture phase, before the page's
 * own handlers) and records the time to the first change of the total's text after it.
 */
function installProbe() {
  const total = document.querySelector('section[aria-label="Total"] [aria-live]');
  if (total === null) throw new Error('no total on the page');
  window.__scan = { started: null, before: '', samples: [] };
  window.addEventListener(
    'keydown',
    (event) => {
      if (event.key !== 'Enter' || event.target?.getAttribute?.('role') !== 'combobox') return;
      window.__scan.started = performance.now();
      window.__scan.before = total.textContent;
    },
    true,
  );
  new MutationObserver(() => {
    const scan = window.__scan;
    if (scan.started === null || total.textContent === scan.before) return;
    const now = performance.now();
    // The three round trips of a scan: search, the product's packs, the priced bill.
    const requests = { search: 0, packs: 0, preview: 0 };
    for (const entry of performance.getEntriesByType('resource')) {
      if (entry.startTime < scan.started) continue;
      const { pathname, search } = new URL(entry.name);
      if (pathname === '/api/v1/products' && search.includes('q=')) requests.search += entry.duration;
      else if (pathname.startsWith('/api/v1/products/')) requests.packs += entry.duration;
      else if (pathname === '/api/v1/sales-invoices/preview') requests.preview += entry.duration;
    }
    performance.clearResourceTimings();
    scan.samples.push({ ms: now - scan.started, requests });
    scan.started = null;
  }).observe(total, { childList: true, characterData: true, subtree: true });
}

async function measure() {
  const service = await startService();
  const browser = await launchBrowser();
  try {
    const account = workspace();
    await registerThroughApi(service, account);
    const { accessToken } = await loginThroughApi(service, account);
    const products = Array.from({ length: PRODUCTS }, (_, index) => ({
      name: `Bench tablet ${String.fromCharCode(65 + (index % 26))}${Math.floor(index / 26)}`,
      strength: '10 mg',
      mrp: String(10 + index),
      sellingPrice: String(8 + index),
      gst: 'GST 12%',
      barcodes: [barcodeOf(index)],
    }));
    await stockedProducts(service, accessToken, products, '100000');

    const page = await openSignedIn(browser, service, account);
    page.on('dialog', (dialog) => void dialog.accept());
    await page.goto('/billing');
    await page.getByRole('heading', { name: 'Billing workstation' }).waitFor();
    await page.waitForFunction(() => document.activeElement?.getAttribute('role') === 'combobox');
    await page.evaluate(installProbe);
    const devtools = await page.context().newCDPSession(page);
    if (CPU_SLOWDOWN > 1) await devtools.send('Emulation.setCPUThrottlingRate', { rate: CPU_SLOWDOWN });

    const choices = productChoices(PRODUCTS);
    const onBill = new Set();
    const samples = [];
    for (let scan = 0; scan < WARMUP + SCANS; scan += 1) {
      if (onBill.size === MAX_LINES) {
        await page.keyboard.press('F10');
        await page.getByText('Scan a product to start the bill.').waitFor();
        await page.waitForFunction(() => document.querySelector('section[aria-label="Total"] [aria-live]')?.textContent === '₹0.00');
        onBill.clear();
      }
      const product = choices.next().value;
      const kind = onBill.has(product) ? 'one more' : 'new line';
      onBill.add(product);
      const recorded = await page.evaluate(() => window.__scan.samples.length);
      await page.keyboard.type(barcodeOf(product), { delay: 5 });
      await page.keyboard.press('Enter');
      await page.waitForFunction((count) => window.__scan.samples.length > count, recorded, { timeout: 30_000 });
      const { ms, requests } = await page.evaluate(() => window.__scan.samples.at(-1));
      if (scan >= WARMUP) samples.push({ ms, requests, kind, lines: onBill.size });
      if (PROFILE && scan === WARMUP - 1) {
        await devtools.send('Profiler.enable');
        await devtools.send('Profiler.start');
      }
    }
    if (PROFILE) {
      const { profile } = await devtools.send('Profiler.stop');
      mkdirSync('build/bench/workstation', { recursive: true });
      writeFileSync(PROFILE_FILE, JSON.stringify(profile));
      console.error(`CPU profile of the measured scans: ${PROFILE_FILE} (open it in Chromium's DevTools)`);
    }
    return samples;
  } finally {
    await browser.close();
    await service.dispose();
  }
}

const samples = await measure();
const row = (label, values) =>
  values.length === 0
    ? `| ${label} | 0 | | | | |`
    : `| ${label} | ${values.length} | **${percentile(values, 0.5).toFixed(1)}** | **${percentile(values, 0.95).toFixed(1)}** | ${Math.min(...values).toFixed(1)} | ${Math.max(...values).toFixed(1)} |`;
const all = samples.map((sample) => sample.ms);
const p95 = percentile(all, 0.95);
console.log(`# workstation: scan to updated total\n`);
const slowdown = CPU_SLOWDOWN > 1 ? `, page CPU throttled ${CPU_SLOWDOWN}×` : '';
console.log(`${SCANS} scans after ${WARMUP} unmeasured, bills of up to ${MAX_LINES} lines over ${PRODUCTS} products${slowdown}, ms:\n`);
console.log('| scans | n | median | p95 | min | max |');
console.log('| --- | ---: | ---: | ---: | ---: | ---: |');
console.log(row('all', all));
console.log(row('new line', samples.filter((s) => s.kind === 'new line').map((s) => s.ms)));
console.log(row('one more on a line', samples.filter((s) => s.kind === 'one more').map((s) => s.ms)));
console.log(row('bill of 1–10 lines', samples.filter((s) => s.lines <= 10).map((s) => s.ms)));
console.log(row('bill of 21–30 lines', samples.filter((s) => s.lines > 20).map((s) => s.ms)));
const medianOf = (part) => percentile(samples.map((sample) => sample.requests[part]), 0.5).toFixed(1);
console.log(`\nMedian time on the wire per scan, as the page's resource timing has it: search ${medianOf('search')} ms, ` +
  `product packs ${medianOf('packs')} ms, preview ${medianOf('preview')} ms.`);
console.log(`\np95 ${p95.toFixed(1)} ms against a target of ${TARGET_P95_MS} ms: ${p95 <= TARGET_P95_MS ? 'met' : 'MISSED'}`);
figure(`scan Enter to updated total, p95 of ${all.length} scans${slowdown}`, p95, 'ms', TARGET_P95_MS);
if (p95 > TARGET_P95_MS) process.exitCode = 1;
