import * as protectedStorage from '../storage/store';
import { REFRESH_KEY, TENANT_CODE_KEY } from '../storage/keys';
import type { SessionResponse } from './types';

// The access token lives in memory only: a reload loses it and the refresh token gets a new one.
let heldAccessToken: string | null = null;

export function accessToken(): string | null {
  return heldAccessToken;
}

/**
 * The refresh token: protected storage when the user chose to stay signed in, otherwise this
 * window's session storage.
 */
export function refreshToken(): string | null {
  return protectedStorage.get(REFRESH_KEY) ?? sessionStorage.getItem(REFRESH_KEY);
}

/**
 * Keeps the tokens of a sign-in or refresh. `remember` decides where the refresh token goes;
 * without it the token stays where the previous one was.
 */
export function store(session: SessionResponse, remember?: boolean): void {
  heldAccessToken = session.accessToken;
  const persistent = remember ?? protectedStorage.get(REFRESH_KEY) !== null;
  if (persistent) {
    sessionStorage.removeItem(REFRESH_KEY);
    ignoreFailure(protectedStorage.set(REFRESH_KEY, session.refreshToken));
  } else {
    sessionStorage.setItem(REFRESH_KEY, session.refreshToken);
    ignoreFailure(protectedStorage.remove(REFRESH_KEY));
  }
}

/** Forgets both tokens everywhere. */
export function clear(): void {
  heldAccessToken = null;
  sessionStorage.removeItem(REFRESH_KEY);
  ignoreFailure(protectedStorage.remove(REFRESH_KEY));
}

/** The organisation code last used on this device; empty when none. */
export const lastTenantCode = {
  get(): string {
    return localStorage.getItem(TENANT_CODE_KEY) ?? '';
  },
  set(code: string): void {
    localStorage.setItem(TENANT_CODE_KEY, code);
  },
};

// Protected-storage writes are not awaited here; the value in memory already counts.
function ignoreFailure(pending: Promise<void>): void {
  pending.catch(() => undefined);
}
