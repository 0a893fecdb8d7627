import { isDesktopHost } from './detect';

export const SERVICE_WORKER_PATH = '/sw.js';

/** Whether this page should run the app-file cache: a built browser page, never the desktop host. */
export function wantsServiceWorker(build: { prod: boolean; mode: string }, hasWorkers: boolean, desktop: boolean): boolean {
  return build.prod && build.mode !== 'desktop' && hasWorkers && !desktop;
}

/**
 * Registers the worker that keeps the app's own files, so the browser build opens offline after
 * one online visit. The desktop host serves its embedded files and needs none.
 */
export function registerServiceWorker(): void {
  const build = { prod: import.meta.env.PROD, mode: import.meta.env.MODE };
  if (!wantsServiceWorker(build, 'serviceWorker' in navigator, isDesktopHost())) return;
  // A failed registration only costs the offline start; the app works as before.
  navigator.serviceWorker.register(SERVICE_WORKER_PATH).catch(() => undefined);
}
