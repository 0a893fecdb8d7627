import { act, renderHook, waitFor } from '@testing-library/react';
import type { ReactNode } from 'react';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { api } from '../api/client';
import { installFakeVault } from '../../test/fakeVault';
import { sessionAnswer, startLoopbackService, type LoopbackService, type Route } from '../../test/loopbackService';
import { openProtectedStorage } from '../storage/open';
import { get, set } from '../storage/store';
import { createHostVault } from '../storage/vault';
import { AuthProvider } from './AuthProvider';
import { useAuth } from './authContext';
import { accessToken, clear, refreshToken } from './tokenStore';

let service: LoopbackService | undefined;

beforeEach(async () => {
  localStorage.clear();
  sessionStorage.clear();
  await openProtectedStorage(null);
  clear();
});
afterEach(async () => {
  await service?.close();
  service = undefined;
});

const wrapper = ({ children }: { children: ReactNode }) => <AuthProvider>{children}</AuthProvider>;

async function serve(route: Route) {
  service = await startLoopbackService(route);
  return service;
}

/** Runs `action` inside act and hands back its rejection, so the state updates still flush. */
async function failureOf(action: () => Promise<unknown>): Promise<unknown> {
  let failure: unknown;
  await act(async () => {
    failure = await action().then(
      () => new Error('expected a failure'),
      (error: unknown) => error,
    );
  });
  return failure;
}

async function mounted() {
  const view = renderHook(() => useAuth(), { wrapper });
  await waitFor(() => expect(view.result.current.status).not.toBe('loading'));
  return view;
}

const stored = sessionAnswer('stored', ['SALES_CREATE']);

/** A remembered sign-in from an earlier run: refresh token and last session in protected storage. */
async function rememberedDevice({ withLastSession = true } = {}) {
  await set('cvl.refresh', 'refresh-stored');
  if (withLastSession) await set('cvl.lastSession', JSON.stringify({ user: stored.user, tenant: stored.tenant }));
  await set('cvl.offline.catalog.acme', '{"products":[]}');
  await set('cvl.offline.drafts', '[{"id":"D1"}]');
}

function expectSignedOutLocally() {
  expect(refreshToken()).toBeNull();
  expect(get('cvl.lastSession')).toBeNull();
  expect(get('cvl.offline.catalog.acme')).toBeNull();
  expect(get('cvl.offline.drafts')).toBe('[{"id":"D1"}]');
}

describe('start-up restore', () => {
  it('is anonymous without a refresh token, asking nothing of the service', async () => {
    const { received } = await serve(() => ({ status: 500 }));
    const { result } = await mounted();
    expect(result.current).toMatchObject({ status: 'anonymous', user: null, tenant: null });
    expect(result.current.can()).toBe(false);
    expect(received).toHaveLength(0);
  });

  it('signs in from the refresh token and stores the last session', async () => {
    await serve(() => ({ status: 200, body: sessionAnswer('new') }));
    await rememberedDevice();

    const { result } = await mounted();

    expect(result.current.status).toBe('authenticated');
    expect(result.current.user?.fullName).toBe('Asha Rao');
    expect(result.current.tenant).toEqual({ code: 'acme', name: 'Acme Pharma' });
    expect(JSON.parse(get('cvl.lastSession') ?? '{}')).toEqual({ user: sessionAnswer('new').user, tenant: sessionAnswer('new').tenant });
    expect(get('cvl.refresh')).toBe('refresh-new');
    expect(accessToken()).toBe('access-new');
  });

  it.each([
    { case: '503', answer: { status: 503, body: {} } },
    { case: '502', answer: { status: 502, body: 'Bad gateway' } },
    { case: '504', answer: { status: 504, body: {} } },
  ])('falls back to the stored session when the service answers $case', async ({ answer }) => {
    await serve(() => answer);
    await rememberedDevice();

    const { result } = await mounted();

    expect(result.current.status).toBe('offline');
    expect(result.current.user).toEqual(stored.user);
    expect(result.current.tenant).toEqual(stored.tenant);
    expect(refreshToken()).toBe('refresh-stored');
    expect(get('cvl.offline.catalog.acme')).not.toBeNull();
  });

  it('falls back to the stored session when the service cannot be reached', async () => {
    const unreachable = await serve(() => ({ status: 200 }));
    await unreachable.close();
    await rememberedDevice();

    const { result } = await mounted();

    expect(result.current.status).toBe('offline');
    expect(result.current.can('SALES_CREATE')).toBe(true);
  });

  it.each([
    { case: 'a 500 answer', route: (): ReturnType<Route> => ({ status: 500, body: {} }), lastSession: true },
    { case: 'an expired refresh token (401)', route: (): ReturnType<Route> => ({ status: 401, body: { detail: 'Your session has ended' } }), lastSession: true },
    { case: 'a 503 without a stored session', route: (): ReturnType<Route> => ({ status: 503, body: {} }), lastSession: false },
  ])('signs out locally on $case', async ({ route, lastSession }) => {
    await serve(route);
    await rememberedDevice({ withLastSession: lastSession });

    const { result } = await mounted();

    expect(result.current).toMatchObject({ status: 'anonymous', user: null, tenant: null });
    expectSignedOutLocally();
  });

  it('treats an unreadable stored session as absent', async () => {
    await serve(() => ({ status: 503, body: {} }));
    await rememberedDevice({ withLastSession: false });
    await set('cvl.lastSession', '{"user":{"id":"u-1"}}');

    const { result } = await mounted();

    expect(result.current.status).toBe('anonymous');
  });
});

describe('sign-in', () => {
  const loginRoute: Route = (request) => {
    if (request.path === '/auth/login') {
      const { password } = request.body as { password: string };
      return password === 'right'
        ? { status: 200, body: sessionAnswer('login') }
        : { status: 401, body: { detail: 'Wrong organisation code, user name or password', code: 'UNAUTHENTICATED' } };
    }
    if (request.path === '/auth/refresh') return { status: 200, body: sessionAnswer('refreshed') };
    return { status: 404, body: {} };
  };

  it('without "keep me signed in" keeps the refresh token in this window only, also after a refresh', async () => {
    const { to } = await serve(loginRoute);
    const { result } = await mounted();

    await act(() => result.current.login({ tenantCode: 'acme', username: 'asha', password: 'right', remember: false }));

    expect(to('/auth/login')[0]?.body).toEqual({ tenantCode: 'acme', username: 'asha', password: 'right', clientType: 'WEB' });
    expect(result.current.status).toBe('authenticated');
    expect(sessionStorage.getItem('cvl.refresh')).toBe('refresh-login');
    expect(get('cvl.refresh')).toBeNull();
    expect(localStorage.getItem('cvl.tenantCode')).toBe('acme');

    await act(() => result.current.reconnect());
    expect(sessionStorage.getItem('cvl.refresh')).toBe('refresh-refreshed');
    expect(get('cvl.refresh')).toBeNull();
  });

  it('with "keep me signed in" inside the desktop host keeps the token in the vault and says DESKTOP', async () => {
    const host = installFakeVault();
    host.wipe = 'done';
    await openProtectedStorage(createHostVault());
    sessionStorage.setItem('cvl.refresh', 'left-over');
    const { to } = await serve(loginRoute);
    const { result } = await mounted();

    await act(() => result.current.login({ tenantCode: 'acme', username: 'asha', password: 'right', remember: true }));

    expect((to('/auth/login')[0]?.body as { clientType: string }).clientType).toBe('DESKTOP');
    expect(sessionStorage.getItem('cvl.refresh')).toBeNull();
    await waitFor(() => expect(host.valueOf('cvl.refresh')).toBe('refresh-login'));
    expect(host.valueOf('cvl.lastSession')).toBeDefined();
  });

  it('a wrong password shows the service’s text and never refreshes', async () => {
    const { to } = await serve(loginRoute);
    sessionStorage.setItem('cvl.refresh', 'refresh-other');
    const { result } = await mounted();
    const before = to('/auth/refresh').length;

    expect(
      await failureOf(() => result.current.login({ tenantCode: 'acme', username: 'asha', password: 'wrong', remember: false })),
    ).toMatchObject({ message: 'Wrong organisation code, user name or password', status: 401 });
    expect(to('/auth/refresh')).toHaveLength(before);
  });
});

describe('signed in', () => {
  async function signedInWith(route: Route) {
    await serve((request) => (request.path === '/auth/refresh' ? { status: 200, body: sessionAnswer('start', ['SALES_VIEW', 'SALES_CREATE']) } : route(request)));
    await rememberedDevice();
    const view = await mounted();
    expect(view.result.current.status).toBe('authenticated');
    return view;
  }

  it('can: true only when every code given is held', async () => {
    const { result } = await signedInWith(() => ({ status: 200 }));
    expect(result.current.can('SALES_VIEW', 'SALES_CREATE')).toBe(true);
    expect(result.current.can('SALES_VIEW', 'PURCHASE_VIEW')).toBe(false);
    expect(result.current.can()).toBe(true);
  });

  it('reloadUser replaces the user and leaves tenant and last session alone', async () => {
    const { result } = await signedInWith((request) =>
      request.path === '/auth/me' ? { status: 200, body: { ...sessionAnswer('x').user, permissions: ['USER_VIEW'] } } : { status: 404 },
    );
    const lastSession = get('cvl.lastSession');

    await act(() => result.current.reloadUser());

    expect(result.current.can('USER_VIEW')).toBe(true);
    expect(result.current.can('SALES_VIEW')).toBe(false);
    expect(result.current.tenant?.code).toBe('acme');
    expect(get('cvl.lastSession')).toBe(lastSession);
  });

  it('logout tells the service and signs out locally', async () => {
    const { result } = await signedInWith(() => ({ status: 204 }));

    await act(() => result.current.logout());

    expect(service?.to('/auth/logout')[0]?.headers.authorization).toBe('Bearer access-start');
    expect(result.current.status).toBe('anonymous');
    expectSignedOutLocally();
    expect(accessToken()).toBeNull();
  });

  it('a 401 whose refresh is refused ends the session', async () => {
    let refuseRefresh = false;
    const { to } = await serve((request) => {
      if (request.path !== '/auth/refresh') return { status: 401, body: { detail: 'Session expired' } };
      return refuseRefresh ? { status: 401, body: {} } : { status: 200, body: sessionAnswer('start') };
    });
    await rememberedDevice();
    const { result } = await mounted();
    expect(result.current.status).toBe('authenticated');
    refuseRefresh = true;

    expect(await failureOf(() => api.get('/products'))).toMatchObject({ message: 'Session expired', status: 401 });

    expect(to('/auth/refresh')).toHaveLength(2);
    expect(result.current.status).toBe('anonymous');
    expect(accessToken()).toBeNull();
    expectSignedOutLocally();
  });
});

describe('offline', () => {
  async function offlineWith(route: Route) {
    let reachable = false;
    await serve((request) => (reachable ? route(request) : { status: 503, body: {} }));
    await rememberedDevice();
    const view = await mounted();
    expect(view.result.current.status).toBe('offline');
    reachable = true;
    return view;
  }

  it('reconnect succeeds: authenticated', async () => {
    const { result } = await offlineWith(() => ({ status: 200, body: sessionAnswer('back') }));
    await act(() => result.current.reconnect());
    expect(result.current.status).toBe('authenticated');
  });

  it('reconnect still unreachable: stays offline and reports it', async () => {
    const { result } = await offlineWith(() => ({ status: 504, body: {} }));
    expect(await failureOf(() => result.current.reconnect())).toMatchObject({ status: 504 });
    expect(result.current.status).toBe('offline');
    expect(refreshToken()).toBe('refresh-stored');
  });

  it('reconnect refused: signs out locally and reports it', async () => {
    const { result } = await offlineWith(() => ({ status: 401, body: { detail: 'Your session has ended' } }));
    expect(await failureOf(() => result.current.reconnect())).toMatchObject({ message: 'Your session has ended' });
    expect(result.current.status).toBe('anonymous');
    expectSignedOutLocally();
  });

  it('sign-out without a connection fails silently and still signs out locally', async () => {
    const { result } = await offlineWith(() => ({ status: 200 }));
    await service?.close();
    service = undefined;

    await act(() => result.current.logout());

    expect(result.current.status).toBe('anonymous');
    expectSignedOutLocally();
  });
});

it('useAuth outside the provider fails with its own message', () => {
  expect(() => renderHook(() => useAuth())).toThrow('useAuth outside AuthProvider');
});
