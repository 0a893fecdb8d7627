export { AuthProvider } from './AuthProvider';
export { useAuth, type AuthContextValue, type LoginRequest } from './authContext';
export { accessToken, refreshToken, store, clear, lastTenantCode } from './tokenStore';
export { holdsAll } from './permissions';
export type { SessionResponse, SessionStatus, SessionTenant, SessionUser } from './types';
export { PERMISSION_CODES, type PermissionCode } from './permissionCodes';
