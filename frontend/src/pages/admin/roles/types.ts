/** A role as GET /roles lists it. */
export interface Role {
  id: string;
  /** Upper case: letters, digits, underscore. */
  code: string;
  name: string;
  description: string | null;
  /** Provided by the service rather than made by the tenant. */
  system: boolean;
  permissions: string[];
  userCount: number;
  version: number;
}

/** One entry of the permission catalogue (GET /roles/permissions). */
export interface Permission {
  module: string;
  code: string;
  description: string | null;
}

/** The system role that always holds every permission; the client never edits it. */
export const OWNER_ROLE_CODE = 'DISTRIBUTOR_OWNER';
