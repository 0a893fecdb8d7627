import { createContext, useContext } from 'react';
import type { PermissionCode } from './permissionCodes';
import type { SessionStatus, SessionTenant, SessionUser } from './types';

export interface LoginRequest {
  /** The organisation code. */
  tenantCode: string;
  /** User name or e-mail. */
  username: string;
  password: string;
  /** "Keep me signed in": the refresh token goes to protected storage rather than this window. */
  remember: boolean;
}

export interface AuthContextValue {
  status: SessionStatus;
  user: SessionUser | null;
  tenant: SessionTenant | null;
  /** Rejects with an `ApiError` whose message the sign-in page shows. */
  login(request: LoginRequest): Promise<void>;
  /** Always ends signed out locally; never rejects. */
  logout(): Promise<void>;
  /** Re-reads the user (permissions may have changed); rejects with an `ApiError`. */
  reloadUser(): Promise<void>;
  /** Tries to leave the offline state; rejects with an `ApiError` when it cannot. */
  reconnect(): Promise<void>;
  /** True when a user is held and holds every code given. */
  can(...codes: PermissionCode[]): boolean;
}

export const AuthContext = createContext<AuthContextValue | null>(null);

export function useAuth(): AuthContextValue {
  const value = useContext(AuthContext);
  if (!value) throw new Error('useAuth outside AuthProvider');
  return value;
}
