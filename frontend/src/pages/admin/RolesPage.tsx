import { useState } from 'react';
import { useAuth } from '../../core/auth';
import { Badge, Button, ConfirmDialog, ListPage, useRecordDialog, useSave, type Column } from '../../core/ui';
import { deleteRole, roleKeys, useRoles } from './roles/api';
import { RoleDialog } from './roles/RoleDialog';
import type { Role } from './roles/types';

export const ROLE_DELETED_TEXT = 'Role deleted';

/** The tenant's roles and the permissions each one carries. */
export function RolesPage() {
  const { can } = useAuth();
  const manage = can('ROLE_MANAGE');
  const roles = useRoles();
  const dialog = useRecordDialog<Role>();
  const [deleting, setDeleting] = useState<Role | null>(null);
  const remove = useSave({ save: deleteRole, invalidate: [roleKeys.all], savedText: ROLE_DELETED_TEXT });

  const confirmDelete = async () => {
    if (deleting === null) return;
    await remove.run(deleting.id);
    // The outcome is in the toast; the confirmation has done its job either way.
    setDeleting(null);
  };

  const columns: Column<Role>[] = [
    { key: 'name', header: 'Role', render: (role) => <span className="font-semibold">{role.name}</span> },
    { key: 'code', header: 'Code', render: (role) => <span className="font-mono text-xs">{role.code}</span> },
    {
      key: 'type',
      header: 'Type',
      render: (role) => (role.system ? <Badge tone="blue">System</Badge> : <Badge tone="slate">Custom</Badge>),
    },
    { key: 'permissions', header: 'Permissions', align: 'right', render: (role) => role.permissions.length },
    { key: 'userCount', header: 'Users', align: 'right', render: (role) => role.userCount },
  ];
  if (manage) {
    columns.push({
      key: 'delete',
      header: <span className="sr-only">Delete</span>,
      align: 'right',
      render: (role) =>
        role.system ? null : (
          // Clicks and keys here are the button's, not the row's.
          <div onClick={(event) => event.stopPropagation()} onKeyDown={(event) => event.stopPropagation()}>
            <Button variant="ghost" size="sm" className="text-red-600" onClick={() => setDeleting(role)}>
              Delete
            </Button>
          </div>
        ),
    });
  }

  return (
    <ListPage
      title="Roles & permissions"
      description="System roles can be adjusted; the Distributor Owner role always has every permission."
      list={{ query: roles }}
      columns={columns}
      rowKey={(role) => role.id}
      newLabel="New role"
      onNew={manage ? dialog.openNew : undefined}
      onRowClick={dialog.openRecord}
    >
      {dialog.record !== undefined && (
        <RoleDialog key={dialog.record?.id ?? 'new'} role={dialog.record} onClose={dialog.close} />
      )}
      <ConfirmDialog
        open={deleting !== null}
        danger
        title="Delete role"
        message={
          <>
            Delete the role <strong>{deleting?.name}</strong>? Users must not be assigned to it.
          </>
        }
        confirmLabel="Delete"
        loading={remove.saving}
        onConfirm={() => void confirmDelete()}
        onCancel={() => setDeleting(null)}
      />
    </ListPage>
  );
}
