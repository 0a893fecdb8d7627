/// <reference types="vitest/config" />
import { createHash } from 'node:crypto';
import { readdirSync, readFileSync } from 'node:fs';
import { defineConfig, loadEnv, type Plugin } from 'vite';
import react from '@vitejs/plugin-react';
import tailwindcss from '@tailwindcss/vite';
import { fileURLToPath } from 'node:url';

// One config, two builds:
//   vite build                → dist/          served by the service at /; calls the service on
//                                              its own origin unless VITE_SERVICE_BASE_URL says otherwise
//   vite build --mode desktop → dist-desktop/  embedded in the desktop host (corvandel://localhost/);
//                                              calls the service at VITE_SERVICE_BASE_URL
// Paths resolve from this folder, wherever the build is started from.
const ROOT = fileURLToPath(new URL('.', import.meta.url));
const DESKTOP_MODE = 'desktop';
// The service as run on this machine: the desktop build's default and the dev server's proxy target.
const LOCAL_SERVICE_ORIGIN = 'http://127.0.0.1:8080';

function resolveServiceBaseUrl(mode: string, configured: string | undefined): string {
  const fallback = mode === DESKTOP_MODE ? LOCAL_SERVICE_ORIGIN : '';
  const value = (configured?.trim() || fallback).replace(/\/+$/, '');
  if (value === '') return value;
  let url: URL;
  try {
    url = new URL(value);
  } catch {
    throw new Error(`VITE_SERVICE_BASE_URL is not a URL: "${value}"`);
  }
  if (url.protocol !== 'http:' && url.protocol !== 'https:') {
    throw new Error(`VITE_SERVICE_BASE_URL must be an http or https URL: "${value}"`);
  }
  if (url.search !== '' || url.hash !== '') {
    throw new Error(`VITE_SERVICE_BASE_URL must not carry a query or fragment: "${value}"`);
  }
  return value;
}

/**
 * The browser build's service worker (`sw.js` at the root): the worker in worker/ with the list of
 * the build's own files before it. The desktop build has its files embedded and gets none.
 */
function precacheWorker(): Plugin {
  return {
    name: 'corvandel-precache-worker',
    apply: 'build',
    generateBundle(_options, bundle) {
      const built = Object.keys(bundle).filter((name) => !name.endsWith('.map'));
      const publicFiles = readdirSync(`${ROOT}public`, { withFileTypes: true }).filter((entry) => entry.isFile()).map((entry) => entry.name);
      const files = [...new Set(['index.html', ...built, ...publicFiles])].sort().map((name) => `/${name}`);
      const version = createHash('sha256').update(files.join('\n')).digest('hex').slice(0, 16);
      const worker = readFileSync(`${ROOT}worker/precache-worker.js`, 'utf8');
      this.emitFile({
        type: 'asset',
        fileName: 'sw.js',
        source: `const PRECACHE = ${JSON.stringify(files)};\nconst VERSION = '${version}';\n${worker}`,
      });
    },
  };
}

export default defineConfig(({ mode }) => {
  // loadEnv merges .env, .env.[mode] and the process environment (the latter wins).
  const env = loadEnv(mode, ROOT, 'VITE_');
  const serviceBaseUrl = resolveServiceBaseUrl(mode, env.VITE_SERVICE_BASE_URL);

  return {
    root: ROOT,
    plugins: [react(), tailwindcss(), ...(mode === DESKTOP_MODE ? [] : [precacheWorker()])],
    define: {
      'import.meta.env.VITE_SERVICE_BASE_URL': JSON.stringify(serviceBaseUrl),
    },
    build: {
      outDir: mode === DESKTOP_MODE ? 'dist-desktop' : 'dist',
      emptyOutDir: true,
      assetsDir: 'assets',
      // The host serves the build under a strict Content-Security-Policy: every asset must be a
      // file of its own (no data: URLs) and all styles must live in one built style sheet.
      assetsInlineLimit: 0,
      cssCodeSplit: false,
      rolldownOptions: {
        output: {
          entryFileNames: 'assets/[name]-[hash].js',
          chunkFileNames: 'assets/[name]-[hash].js',
          assetFileNames: 'assets/[name]-[hash][extname]',
        },
      },
    },
    server: {
      proxy: { '/api': LOCAL_SERVICE_ORIGIN },
    },
    test: {
      environment: 'jsdom',
      include: ['src/**/*.test.{ts,tsx}'],
      setupFiles: ['src/test/setup.ts'],
      restoreMocks: true,
      // Page tests load lazy modules and talk to a loopback server; on a busy two-core machine
      // that takes seconds (see asyncUtilTimeout in src/test/setup.ts).
      testTimeout: 20_000,
    },
  };
});
