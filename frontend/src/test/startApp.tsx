// Test support: the whole client, as main.tsx renders it, against a loopback service that
// answers the start-up refresh with a session holding the given permission codes.
import { render } from '@testing-library/react';
import { App } from '../app/App';
import { sessionAnswer, startLoopbackService, type Answer, type LoopbackService, type ReceivedRequest } from './loopbackService';
import { clear } from '../core/auth/tokenStore';
import { REFRESH_KEY } from '../core/storage/keys';
import { openProtectedStorage } from '../core/storage/open';
import { set } from '../core/storage/store';

export interface StartAppOptions {
  path?: string;
  /** Codes of the restored session; null: nobody is signed in on this device. */
  permissions?: string[] | null;
  /** Answers everything but the refresh; unanswered requests get 404. */
  answer?: (request: ReceivedRequest) => Answer | undefined;
  /** Answers the n-th refresh (from 1); undefined: the session. */
  refresh?: (attempt: number) => Answer | undefined;
  /** Prepares protected storage (drafts, …) before the client starts. */
  before?: () => Promise<void> | void;
}

let running: LoopbackService | undefined;

/** A device with (or without) a remembered session, and the service that restores it. */
export async function prepareSession({ permissions = [], answer, refresh, before }: Omit<StartAppOptions, 'path'> = {}) {
  await stopApp();
  localStorage.clear();
  sessionStorage.clear();
  await openProtectedStorage(null);
  clear();
  if (permissions !== null) await set(REFRESH_KEY, 'refresh-old');
  await before?.();
  const session = sessionAnswer('new', permissions ?? []);
  let refreshes = 0;
  running = await startLoopbackService((request) => {
    if (request.path === '/auth/refresh') return refresh?.(++refreshes) ?? { status: 200, body: session };
    return answer?.(request) ?? { status: 404, body: { detail: 'No such resource' } };
  });
  return { service: running, session };
}

export async function startApp({ path = '/', ...options }: StartAppOptions = {}) {
  const prepared = await prepareSession(options);
  window.history.replaceState(null, '', path);
  return { ...prepared, ...render(<App />) };
}

/** Call from afterEach. */
export async function stopApp() {
  await running?.close();
  running = undefined;
}
