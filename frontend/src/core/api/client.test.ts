import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { accessToken, clear, refreshToken, store } from '../auth/tokenStore';
import { openProtectedStorage } from '../storage/open';
import { sessionAnswer, startLoopbackService, type LoopbackService, type Route } from '../../test/loopbackService';
import { ApiError } from './apiError';
import { api, setSessionExpiredHandler } from './client';
import { refreshSession } from './refresh';

let service: LoopbackService;
const expired = vi.fn();

beforeEach(async () => {
  localStorage.clear();
  sessionStorage.clear();
  await openProtectedStorage(null);
  clear();
  expired.mockClear();
  setSessionExpiredHandler(expired);
});
afterEach(async () => {
  await service.close();
  setSessionExpiredHandler(() => undefined);
});

/** Signed in with access token "access-old" and refresh token "refresh-old" kept in this window. */
function signedIn() {
  store(sessionAnswer('old'), false);
}

const bearer = (tag: string) => `Bearer access-${tag}`;

// Answers 401 to the old access token, refreshes slowly so parallel requests overlap it.
function expiringService(refresh: Route = () => ({ status: 200, body: sessionAnswer('new'), delay: 50 })): Route {
  return (request) => {
    if (request.path === '/auth/refresh') return refresh(request);
    if (request.headers.authorization === bearer('new')) return { status: 200, body: { path: request.path } };
    return { status: 401, body: { detail: 'Session expired', code: 'UNAUTHENTICATED' } };
  };
}

describe('request hook', () => {
  it('sends the access token as a bearer header, and nothing without one', async () => {
    service = await startLoopbackService(() => ({ status: 200, body: {} }));
    await api.get('/lookups');
    signedIn();
    await api.get('/lookups');
    expect(service.received.map((r) => r.headers.authorization)).toEqual([undefined, bearer('old')]);
  });
});

describe('401 rule', () => {
  it('two parallel 401s share one refresh and are both sent again with the new token', async () => {
    service = await startLoopbackService(expiringService());
    signedIn();

    const [first, second] = await Promise.all([api.get('/sales-invoices'), api.get('/products')]);

    expect([first.data, second.data]).toEqual([{ path: '/sales-invoices' }, { path: '/products' }]);
    expect(service.to('/auth/refresh')).toHaveLength(1);
    expect(service.to('/sales-invoices').map((r) => r.headers.authorization)).toEqual([bearer('old'), bearer('new')]);
    expect(service.to('/products').map((r) => r.headers.authorization)).toEqual([bearer('old'), bearer('new')]);
    expect(accessToken()).toBe('access-new');
    expect(expired).not.toHaveBeenCalled();
  });

  it('sends the refresh without a bearer header, keeps the new refresh token where the old one was, and resends the body', async () => {
    service = await startLoopbackService(expiringService());
    signedIn();

    await api.post('/customers', { name: 'Apollo Chemists' });

    const [refresh] = service.to('/auth/refresh');
    expect(refresh?.headers.authorization).toBeUndefined();
    expect(refresh?.body).toEqual({ refreshToken: 'refresh-old' });
    expect(service.to('/customers').map((r) => r.body)).toEqual([{ name: 'Apollo Chemists' }, { name: 'Apollo Chemists' }]);
    expect(sessionStorage.getItem('cvl.refresh')).toBe('refresh-new');
    expect(localStorage.getItem('cvl.refresh')).toBeNull();
  });

  it('a refused refresh clears the tokens, ends the session and fails with the first 401', async () => {
    service = await startLoopbackService(expiringService(() => ({ status: 401, body: { detail: 'Your session has ended' } })));
    signedIn();

    const failure = await api.get('/products').catch((error: unknown) => error);

    expect(failure).toBeInstanceOf(ApiError);
    expect(failure).toMatchObject({ message: 'Session expired', status: 401, code: 'UNAUTHENTICATED' });
    expect(expired).toHaveBeenCalledTimes(1);
    expect(accessToken()).toBeNull();
    expect(refreshToken()).toBeNull();
  });

  it('does not retry a second time when the retried request gets 401 again', async () => {
    service = await startLoopbackService((request) =>
      request.path === '/auth/refresh' ? { status: 200, body: sessionAnswer('new') } : { status: 401, body: { detail: 'Still no' } },
    );
    signedIn();

    await expect(api.get('/products')).rejects.toMatchObject({ message: 'Still no', status: 401 });
    expect(service.to('/products')).toHaveLength(2);
    expect(service.to('/auth/refresh')).toHaveLength(1);
    expect(expired).not.toHaveBeenCalled();
  });

  it.each([
    { case: 'a 401 from /auth/login', path: '/auth/login', signIn: true },
    { case: 'a 401 from /auth/refresh itself', path: '/auth/refresh', signIn: true },
    { case: 'a 401 without a refresh token', path: '/products', signIn: false },
  ])('passes on $case without refreshing', async ({ path, signIn }) => {
    service = await startLoopbackService(() => ({ status: 401, body: { detail: 'Wrong organisation code, user name or password' } }));
    if (signIn) signedIn();

    await expect(api.post(path, {})).rejects.toMatchObject({ message: 'Wrong organisation code, user name or password', status: 401 });
    expect(service.received.map((r) => r.path)).toEqual([path]);
    expect(expired).not.toHaveBeenCalled();
  });
});

describe('refreshSession', () => {
  it('fails with "Not signed in" without a refresh token', async () => {
    service = await startLoopbackService(() => ({ status: 200, body: sessionAnswer('new') }));
    await expect(refreshSession()).rejects.toMatchObject({ message: 'Not signed in', status: 401, code: 'NO_SESSION' });
    expect(service.received).toHaveLength(0);
  });

  it('can run again once the previous refresh has settled, failed or not', async () => {
    let answers = 0;
    service = await startLoopbackService(() => (++answers === 1 ? { status: 503, body: {} } : { status: 200, body: sessionAnswer('new') }));
    signedIn();

    await expect(refreshSession()).rejects.toMatchObject({ status: 503 });
    await expect(refreshSession()).resolves.toMatchObject({ accessToken: 'access-new' });
    expect(service.to('/auth/refresh')).toHaveLength(2);
  });
});
