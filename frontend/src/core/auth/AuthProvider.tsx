import { useCallback, useEffect, useMemo, useState, type ReactNode } from 'react';
import { isOfflineLike, toApiError } from '../api/apiError';
import { api, setSessionExpiredHandler } from '../api/client';
import { refreshSession } from '../api/refresh';
import { isDesktopHost } from '../host/detect';
import { AuthContext, type AuthContextValue, type LoginRequest } from './authContext';
import { readLastSession, writeLastSession } from './lastSession';
import { forgetSessionOnDevice } from './localSignOut';
import type { PermissionCode } from './permissionCodes';
import { holdsAll } from './permissions';
import { lastTenantCode, refreshToken, store } from './tokenStore';
import type { SessionResponse, SessionStatus, SessionTenant, SessionUser } from './types';

interface SessionState {
  status: SessionStatus;
  user: SessionUser | null;
  tenant: SessionTenant | null;
}

const LOADING: SessionState = { status: 'loading', user: null, tenant: null };
const ANONYMOUS: SessionState = { status: 'anonymous', user: null, tenant: null };

/** Knows who is signed in; restores the session once when it mounts. */
export function AuthProvider({ children }: { children: ReactNode }) {
  // Without a refresh token there is nothing to restore: the provider starts anonymous.
  const [session, setSession] = useState<SessionState>(() => (refreshToken() === null ? ANONYMOUS : LOADING));

  const signOutLocally = useCallback(() => {
    forgetSessionOnDevice();
    setSession(ANONYMOUS);
  }, []);

  const holdSession = useCallback((answer: SessionResponse) => {
    setSession({ status: 'authenticated', user: answer.user, tenant: answer.tenant });
    writeLastSession({ user: answer.user, tenant: answer.tenant });
  }, []);

  // Offline-like failures keep the stored session (and the tokens) so offline work can go on.
  const fallBackOrSignOut = useCallback(
    (failure: unknown) => {
      const error = toApiError(failure);
      const stored = isOfflineLike(error) ? readLastSession() : null;
      if (stored) setSession({ status: 'offline', user: stored.user, tenant: stored.tenant });
      else signOutLocally();
    },
    [signOutLocally],
  );

  useEffect(() => {
    setSessionExpiredHandler(signOutLocally);
    let active = true;
    // Shared with any refresh already running (the single flight), so a double mount is harmless.
    if (refreshToken() !== null) {
      refreshSession().then(
        (answer) => {
          if (active) holdSession(answer);
        },
        (failure: unknown) => {
          if (active) fallBackOrSignOut(failure);
        },
      );
    }
    return () => {
      active = false;
    };
  }, [signOutLocally, holdSession, fallBackOrSignOut]);

  const login = useCallback(
    async ({ tenantCode, username, password, remember }: LoginRequest) => {
      const clientType = isDesktopHost() ? 'DESKTOP' : 'WEB';
      const response = await api.post<SessionResponse>('/auth/login', { tenantCode, username, password, clientType });
      store(response.data, remember);
      lastTenantCode.set(tenantCode);
      holdSession(response.data);
    },
    [holdSession],
  );

  const logout = useCallback(async () => {
    try {
      await api.post('/auth/logout');
    } catch {
      // Signing out must work without the service; the local sign-out below is what counts.
    }
    signOutLocally();
  }, [signOutLocally]);

  const reloadUser = useCallback(async () => {
    const response = await api.get<SessionUser>('/auth/me');
    setSession((current) => ({ ...current, user: response.data }));
  }, []);

  const reconnect = useCallback(async () => {
    try {
      holdSession(await refreshSession());
    } catch (failure) {
      const error = toApiError(failure);
      if (!isOfflineLike(error)) signOutLocally();
      throw error;
    }
  }, [holdSession, signOutLocally]);

  const { status, user, tenant } = session;
  const value = useMemo<AuthContextValue>(
    () => ({
      status,
      user,
      tenant,
      login,
      logout,
      reloadUser,
      reconnect,
      can: (...codes: PermissionCode[]) => holdsAll(user, codes),
    }),
    [status, user, tenant, login, logout, reloadUser, reconnect],
  );

  return <AuthContext.Provider value={value}>{children}</AuthContext.Provider>;
}
