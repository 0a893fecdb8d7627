// Sizes of the browser build's chunks (gzip) and the time to the first rendered sign-in page in
// headless Chromium against the real service. Prints a Markdown report.
//   node bench/web_bundle/measure.mjs [--dist DIR] [--loads N]
import { readdirSync, readFileSync, statSync } from 'node:fs';
import path from 'node:path';
import { gzipSync } from 'node:zlib';
import { figure } from '../lib/figure.mjs';
import { launchBrowser, startService } from '../../frontend/e2e/harness.mjs';

const ENTRY_LIMIT_KB = 250;

function option(name, fallback) {
  const index = process.argv.indexOf(name);
  return index >= 0 ? process.argv[index + 1] : fallback;
}

const dist = path.resolve(option('--dist', process.env.CVL_WEB_ROOT ?? path.join(import.meta.dirname ?? '.', '../../frontend/dist')));
const loads = Number(option('--loads', '10'));
process.env.CVL_WEB_ROOT = dist;

const kb = (bytes) => (bytes / 1024).toFixed(1);
const gzipSize = (file) => gzipSync(readFileSync(file), { level: 9 }).length;

function bundleReport() {
  const html = readFileSync(path.join(dist, 'index.html'), 'utf8');
  const entryMatch = /<script[^>]+type="module"[^>]+src="\/?([^"]+)"/.exec(html);
  if (!entryMatch) throw new Error('index.html names no module entry');
  const entry = entryMatch[1];
  // Chunks the page preloads alongside the entry are part of the first load too.
  const preloaded = [...html.matchAll(/<link[^>]+rel="modulepreload"[^>]+href="\/?([^"]+)"/g)].map((m) => m[1]);
  const styles = [...html.matchAll(/<link[^>]+rel="stylesheet"[^>]+href="\/?([^"]+)"/g)].map((m) => m[1]);
  const initial = new Set([entry, ...preloaded]);
  const assets = readdirSync(path.join(dist, 'assets'))
    .filter((name) => name.endsWith('.js'))
    .map((name) => `assets/${name}`);
  const row = (file) => {
    const full = path.join(dist, file);
    return { file, raw: statSync(full).size, gzip: gzipSize(full) };
  };
  return {
    initial: [...initial].map(row),
    lazy: assets.filter((file) => !initial.has(file)).map(row).sort((a, b) => b.gzip - a.gzip),
    styles: styles.map(row),
  };
}

function median(values) {
  const sorted = [...values].sort((a, b) => a - b);
  const middle = Math.floor(sorted.length / 2);
  return sorted.length % 2 ? sorted[middle] : (sorted[middle - 1] + sorted[middle]) / 2;
}

async function firstSignInPaint() {
  const service = await startService();
  const browser = await launchBrowser();
  const times = [];
  try {
    for (let load = 0; load < loads; load += 1) {
      // A new profile each time: nothing cached, no stored session.
      const context = await browser.newContext({ viewport: { width: 1366, height: 900 } });
      const page = await context.newPage();
      await page.goto(`${service.origin}/login`, { waitUntil: 'commit' });
      // Milliseconds from the start of navigation to the first frame that holds the sign-in heading.
      const handle = await page.waitForFunction(
        () => (document.getElementById('signin-title')?.textContent === 'Sign in to Corvandel' ? performance.now() : false),
        null,
        { polling: 'raf', timeout: 30_000 },
      );
      times.push(await handle.jsonValue());
      await context.close();
    }
  } finally {
    await browser.close();
    await service.dispose();
  }
  return times;
}

const bundle = bundleReport();
const entryGzip = bundle.initial.reduce((sum, row) => sum + row.gzip, 0);
const times = await firstSignInPaint();

const lines = [
  `# web_bundle: ${new Date().toISOString().slice(0, 10)}`,
  '',
  `Build: ${dist}`,
  '',
  '| chunk | kind | raw KB | gzip KB |',
  '| --- | --- | ---: | ---: |',
  ...bundle.initial.map((r) => `| ${r.file} | entry | ${kb(r.raw)} | ${kb(r.gzip)} |`),
  ...bundle.styles.map((r) => `| ${r.file} | style sheet | ${kb(r.raw)} | ${kb(r.gzip)} |`),
  ...bundle.lazy.map((r) => `| ${r.file} | lazy | ${kb(r.raw)} | ${kb(r.gzip)} |`),
  '',
  `Entry (with preloaded chunks): ${kb(entryGzip)} KB gzip; limit ${ENTRY_LIMIT_KB} KB: ${entryGzip / 1024 <= ENTRY_LIMIT_KB ? 'within' : 'OVER'}.`,
  '',
  `First rendered sign-in page, ${times.length} cold loads: median ${median(times).toFixed(0)} ms ` +
    `(min ${Math.min(...times).toFixed(0)}, max ${Math.max(...times).toFixed(0)}).`,
];
console.log(lines.join('\n'));
figure('entry chunk with preloads, gzip', entryGzip / 1024, 'KB', ENTRY_LIMIT_KB);
figure(`sign-in page rendered, median of ${times.length} cold loads`, median(times), 'ms');
process.exitCode = entryGzip / 1024 <= ENTRY_LIMIT_KB ? 0 : 1;
