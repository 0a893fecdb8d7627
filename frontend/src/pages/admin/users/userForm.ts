import { z } from 'zod';
import { emailField, passwordField } from '../../../core/validate';
import type { User } from './types';

export const USERNAME_PATTERN = /^[A-Za-z0-9._-]{3,100}$/;
export const USERNAME_MESSAGE = '3-100 letters, digits, dot, underscore or hyphen';
export const NO_ROLE_MESSAGE = 'Assign at least one role';

const baseSchema = z.object({
  fullName: z.string().trim().min(1, 'Required').max(150),
  username: z.string().trim().regex(USERNAME_PATTERN, USERNAME_MESSAGE),
  email: emailField(),
  phone: z.string().trim().max(30),
  password: z.string(),
  roleIds: z.array(z.string()).min(1, NO_ROLE_MESSAGE),
  branchIds: z.array(z.string()),
  warehouseIds: z.array(z.string()),
  defaultBranchId: z.string(),
  defaultWarehouseId: z.string(),
});

/** A new user needs an initial password; an existing one keeps theirs (resets are separate). */
export function userSchema(isNew: boolean) {
  return isNew ? baseSchema.extend({ password: passwordField() }) : baseSchema;
}

export type UserValues = z.infer<typeof baseSchema>;

export function startingValues(user: User | null): UserValues {
  return {
    fullName: user?.fullName ?? '',
    username: user?.username ?? '',
    email: user?.email ?? '',
    phone: user?.phone ?? '',
    password: '',
    roleIds: [...(user?.roleIds ?? [])],
    branchIds: [...(user?.branchIds ?? [])],
    warehouseIds: [...(user?.warehouseIds ?? [])],
    defaultBranchId: user?.defaultBranchId ?? '',
    defaultWarehouseId: user?.defaultWarehouseId ?? '',
  };
}

const orNull = (text: string) => (text.trim() === '' ? null : text.trim());

/** The body of POST /users or PUT /users/{id}. An edit never carries a password. */
export function userBody(values: UserValues, user: User | null) {
  return {
    username: values.username,
    email: values.email,
    fullName: values.fullName,
    phone: orNull(values.phone),
    password: user === null ? values.password : null,
    roleIds: values.roleIds,
    branchIds: values.branchIds,
    warehouseIds: values.warehouseIds,
    defaultBranchId: orNull(values.defaultBranchId),
    defaultWarehouseId: orNull(values.defaultWarehouseId),
    ...(user !== null && { version: user.version }),
  };
}
