/** The signed-in user as the service sent it; fields beyond these are kept as received. */
export interface SessionUser {
  id: string;
  fullName: string;
  /** Role codes such as DISTRIBUTOR_OWNER. */
  roles: string[];
  /** Permission codes such as SALES_CREATE. */
  permissions: string[];
  /** True for the workspace owner. */
  owner: boolean;
  defaultWarehouseId?: string | null;
  [field: string]: unknown;
}

export interface SessionTenant {
  /** The organisation code, lower case. */
  code: string;
  /** Display name of the distributor. */
  name: string;
  [field: string]: unknown;
}

/** Answer of /auth/login and /auth/refresh. */
export interface SessionResponse {
  accessToken: string;
  refreshToken: string;
  user: SessionUser;
  tenant: SessionTenant;
}

export type SessionStatus = 'loading' | 'anonymous' | 'authenticated' | 'offline';
