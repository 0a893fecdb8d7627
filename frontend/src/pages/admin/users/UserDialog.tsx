import { Controller } from 'react-hook-form';
import { useAuth } from '../../../core/auth';
import { EMPTY_MARK } from '../../../core/format';
import { FormDialog, Input, Select, useFormDialog, useLookups, type Lookups } from '../../../core/ui';
import { useRoles } from '../roles/api';
import type { Role } from '../roles/types';
import { saveUser, userKeys } from './api';
import { TickGroup } from './TickGroup';
import type { User } from './types';
import { startingValues, userBody, userSchema } from './userForm';

export const USER_CREATED_TEXT = 'User created';
export const USER_SAVED_TEXT = 'User saved';
export const NO_BRANCH_TEXT = 'Select a branch first.';

export interface UserDialogProps {
  /** null: a new user. */
  user: User | null;
  onClose: () => void;
}

/**
 * Shows or edits one staff account. Nothing is shown until the lookups and the roles are in:
 * the tick boxes would otherwise appear empty and then fill.
 */
export function UserDialog({ user, onClose }: UserDialogProps) {
  const lookups = useLookups();
  const roles = useRoles();
  if (lookups.data === undefined || roles.data === undefined) return null;
  return <UserForm user={user} onClose={onClose} lookups={lookups.data} roles={roles.data} />;
}

const byName = <Item extends { name: string }>(a: Item, b: Item) => a.name.localeCompare(b.name);

function UserForm({ user, onClose, lookups, roles }: UserDialogProps & { lookups: Lookups; roles: Role[] }) {
  const { can } = useAuth();
  const isNew = user === null;
  const { form, errors, onSubmit, saving } = useFormDialog({
    schema: userSchema(isNew),
    defaults: startingValues(user),
    save: (values) => saveUser(user, userBody(values, user)),
    invalidate: [userKeys.all],
    savedText: isNew ? USER_CREATED_TEXT : USER_SAVED_TEXT,
    onSaved: onClose,
  });

  const branchIds = form.watch('branchIds');
  const warehouseIds = form.watch('warehouseIds');
  const shownWarehouses = lookups.warehouses.filter((warehouse) => branchIds.includes(warehouse.branchId));
  const tickedBranches = lookups.branches.filter((branch) => branchIds.includes(branch.id)).sort(byName);
  const tickedWarehouses = shownWarehouses.filter((warehouse) => warehouseIds.includes(warehouse.id)).sort(byName);

  return (
    <FormDialog
      open
      wide
      title={isNew ? 'New user' : `User ${user.username}`}
      readOnly={!can('USER_MANAGE')}
      saving={saving}
      onClose={onClose}
      onSubmit={onSubmit}
    >
      <Input label="Full name" required error={errors.fullName?.message} {...form.register('fullName')} />
      <Input
        label="Username"
        required
        autoComplete="off"
        error={errors.username?.message}
        {...form.register('username')}
      />
      <Input label="Email" type="email" required error={errors.email?.message} {...form.register('email')} />
      <Input label="Phone" type="tel" error={errors.phone?.message} {...form.register('phone')} />
      {isNew && (
        <Input
          label="Initial password"
          type="password"
          autoComplete="new-password"
          required
          hint="The user should change it after first login."
          error={errors.password?.message}
          {...form.register('password')}
        />
      )}
      <Controller
        control={form.control}
        name="roleIds"
        render={({ field, fieldState }) => (
          <TickGroup
            legend="Roles"
            required
            options={roles.map((role) => ({ id: role.id, label: role.name }))}
            value={field.value}
            onChange={field.onChange}
            error={fieldState.error?.message}
          />
        )}
      />
      <Controller
        control={form.control}
        name="branchIds"
        render={({ field, fieldState }) => (
          <TickGroup
            legend="Branches"
            options={lookups.branches.map((branch) => ({ id: branch.id, label: `${branch.code} - ${branch.name}` }))}
            value={field.value}
            onChange={field.onChange}
            error={fieldState.error?.message}
          />
        )}
      />
      <Controller
        control={form.control}
        name="warehouseIds"
        render={({ field, fieldState }) => (
          <TickGroup
            legend="Warehouses"
            options={shownWarehouses.map((warehouse) => ({
              id: warehouse.id,
              label: `${warehouse.code} - ${warehouse.name}`,
            }))}
            emptyText={branchIds.length === 0 ? NO_BRANCH_TEXT : undefined}
            value={field.value}
            onChange={field.onChange}
            error={fieldState.error?.message}
          />
        )}
      />
      <Select label="Default branch" error={errors.defaultBranchId?.message} {...form.register('defaultBranchId')}>
        <option value="">{EMPTY_MARK}</option>
        {tickedBranches.map((branch) => (
          <option key={branch.id} value={branch.id}>
            {branch.name}
          </option>
        ))}
      </Select>
      <Select
        label="Default warehouse"
        error={errors.defaultWarehouseId?.message}
        {...form.register('defaultWarehouseId')}
      >
        <option value="">{EMPTY_MARK}</option>
        {tickedWarehouses.map((warehouse) => (
          <option key={warehouse.id} value={warehouse.id}>
            {warehouse.name}
          </option>
        ))}
      </Select>
    </FormDialog>
  );
}
