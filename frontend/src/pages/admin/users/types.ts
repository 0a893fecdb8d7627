export type UserStatus = 'ACTIVE' | 'INACTIVE' | 'LOCKED';

/** A staff account as GET /users lists it. */
export interface User {
  id: string;
  fullName: string;
  username: string;
  email: string;
  phone: string | null;
  roleIds: string[];
  /** Names of the roles in `roleIds`, for display. */
  roleNames: string[];
  branchIds: string[];
  warehouseIds: string[];
  defaultBranchId: string | null;
  defaultWarehouseId: string | null;
  lastLoginAt: string | null;
  status: UserStatus;
  /** The workspace owner created at registration. */
  owner: boolean;
  version: number;
}
