import { useState, type FormEvent } from 'react';
import { useAuth } from '../../../core/auth';
import { Button, DialogAlert, Input, Modal, useSave } from '../../../core/ui';
import { roleKeys, saveRole } from './api';
import { PermissionPicker } from './PermissionPicker';
import { OWNER_ROLE_CODE, type Role } from './types';

export const ROLE_SAVED_TEXT = 'Role saved';

interface RoleValues {
  code: string;
  name: string;
  description: string;
  permissions: ReadonlySet<string>;
}

function startingValues(role: Role | null): RoleValues {
  return {
    code: role?.code ?? '',
    name: role?.name ?? '',
    description: role?.description ?? '',
    permissions: new Set(role?.permissions ?? []),
  };
}

function roleBody(values: RoleValues, role: Role | null) {
  const description = values.description.trim();
  return {
    code: values.code.trim(),
    name: values.name.trim(),
    description: description === '' ? null : description,
    permissions: [...values.permissions],
    ...(role !== null && { version: role.version }),
  };
}

export interface RoleDialogProps {
  /** null: a new role. */
  role: Role | null;
  onClose: () => void;
}

/** Shows or edits one role and the permission codes it carries. */
export function RoleDialog({ role, onClose }: RoleDialogProps) {
  const { user, can } = useAuth();
  const [values, setValues] = useState(() => startingValues(role));

  const readOnly = !can('ROLE_MANAGE') || role?.code === OWNER_ROLE_CODE;
  // A user can grant only what they hold; the owner holds everything, including codes added to
  // the catalogue after the owner's role was last saved.
  const grantable = (code: string) => user !== null && (user.owner || user.permissions.includes(code));

  const save = useSave({
    save: (body: ReturnType<typeof roleBody>) => saveRole(role, body),
    invalidate: [roleKeys.all],
    savedText: ROLE_SAVED_TEXT,
    // The dialog stays open with the reason at its top, so the edits are not lost.
    failureIn: 'dialog',
    onSaved: onClose,
  });

  const blank = values.code.trim() === '' || values.name.trim() === '';
  const submit = (event: FormEvent<HTMLFormElement>) => {
    event.preventDefault();
    if (readOnly || blank || save.saving) return;
    void save.run(roleBody(values, role));
  };

  const toggle = (code: string, on: boolean) =>
    setValues((current) => {
      const permissions = new Set(current.permissions);
      if (on) permissions.add(code);
      else permissions.delete(code);
      return { ...current, permissions };
    });

  const formId = `role-form-${role?.id ?? 'new'}`;
  return (
    <Modal
      open
      wide
      title={role === null ? 'New role' : `Role: ${role.name}`}
      onClose={() => {
        if (!save.saving) onClose();
      }}
      footer={
        readOnly ? (
          <Button variant="secondary" onClick={onClose}>
            Close
          </Button>
        ) : (
          <>
            <Button variant="secondary" disabled={save.saving} onClick={onClose}>
              Cancel
            </Button>
            <Button type="submit" form={formId} disabled={blank} loading={save.saving}>
              Save
            </Button>
          </>
        )
      }
    >
      <form id={formId} noValidate onSubmit={submit}>
        <DialogAlert message={save.failure} />
        <fieldset disabled={readOnly} className="grid min-w-0 grid-cols-1 gap-4 sm:grid-cols-2">
          <Input
            label="Code"
            required
            hint="Letters, digits, underscore"
            value={values.code}
            disabled={role?.system === true}
            onChange={(event) => {
              const code = event.target.value.toUpperCase();
              setValues((current) => ({ ...current, code }));
            }}
            controlClassName="font-mono"
          />
          <Input
            label="Name"
            required
            value={values.name}
            onChange={(event) => {
              const name = event.target.value;
              setValues((current) => ({ ...current, name }));
            }}
          />
          <Input
            label="Description"
            className="sm:col-span-2"
            value={values.description}
            onChange={(event) => {
              const description = event.target.value;
              setValues((current) => ({ ...current, description }));
            }}
          />
        </fieldset>
        {/* Outside the disabled fieldset so a failed catalogue read can still be tried again. */}
        <section className="mt-5">
          <h3 className="mb-2 text-sm font-semibold text-ink">Permissions</h3>
          <PermissionPicker ticked={values.permissions} onToggle={toggle} grantable={grantable} readOnly={readOnly} />
        </section>
      </form>
    </Modal>
  );
}
