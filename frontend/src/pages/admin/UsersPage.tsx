import { KeyRound } from 'lucide-react';
import { useState } from 'react';
import { useAuth } from '../../core/auth';
import { formatDateTime } from '../../core/format';
import {
  Badge,
  Button,
  FilterSelect,
  ListPage,
  StatusBadge,
  useList,
  useRecordDialog,
  useSave,
  type Column,
} from '../../core/ui';
import { ResetPasswordDialog } from './users/ResetPasswordDialog';
import { USERS_PATH, setUserStatus, userKeys } from './users/api';
import type { User, UserStatus } from './users/types';
import { UserDialog } from './users/UserDialog';

export const STATUS_CHANGED_TEXT = 'User status changed';

const STATUS_FILTERS: ReadonlyArray<{ value: '' | UserStatus; label: string }> = [
  { value: '', label: 'All statuses' },
  { value: 'ACTIVE', label: 'Active' },
  { value: 'INACTIVE', label: 'Inactive' },
  { value: 'LOCKED', label: 'Locked' },
];

/** Staff accounts of the tenant, with their roles, status and last sign-in. */
export function UsersPage() {
  const { user: me, can } = useAuth();
  const manage = can('USER_MANAGE');
  const [status, setStatus] = useState<'' | UserStatus>('');
  const list = useList<User>(USERS_PATH, { field: 'fullName', dir: 'asc' }, { status });
  const dialog = useRecordDialog<User>();
  const [resetting, setResetting] = useState<User | null>(null);
  const changeStatus = useSave({
    save: (row: User) => setUserStatus(row.id, row.status === 'ACTIVE' ? 'INACTIVE' : 'ACTIVE'),
    invalidate: [userKeys.all],
    savedText: STATUS_CHANGED_TEXT,
  });

  // Nobody switches off or resets the owner, nor themselves, from this list.
  const managesRow = (row: User) => manage && !row.owner && row.id !== me?.id;

  const columns: Column<User>[] = [
    {
      key: 'fullName',
      header: 'Name',
      sortable: true,
      render: (row) => (
        <span className="inline-flex flex-wrap items-center gap-2">
          <span className="font-semibold">{row.fullName}</span>
          {row.owner && <Badge tone="blue">Owner</Badge>}
        </span>
      ),
    },
    { key: 'username', header: 'Username', sortable: true, render: (row) => row.username },
    { key: 'email', header: 'Email', render: (row) => row.email },
    { key: 'roles', header: 'Roles', render: (row) => row.roleNames.join(', ') },
    { key: 'lastLoginAt', header: 'Last login', sortable: true, render: (row) => formatDateTime(row.lastLoginAt) },
    { key: 'status', header: 'Status', sortable: true, render: (row) => <StatusBadge status={row.status} /> },
    {
      key: 'actions',
      header: <span className="sr-only">Actions</span>,
      align: 'right',
      render: (row) =>
        managesRow(row) ? (
          // Clicks and keys here are the buttons', not the row's.
          <div
            className="flex justify-end gap-1"
            onClick={(event) => event.stopPropagation()}
            onKeyDown={(event) => event.stopPropagation()}
          >
            <Button
              variant="ghost"
              size="sm"
              aria-label={`Reset password for ${row.username}`}
              title={`Reset password for ${row.username}`}
              onClick={() => setResetting(row)}
            >
              <KeyRound aria-hidden="true" className="size-4" />
            </Button>
            <Button variant="secondary" size="sm" disabled={changeStatus.saving} onClick={() => void changeStatus.run(row)}>
              {row.status === 'ACTIVE' ? 'Deactivate' : 'Activate'}
            </Button>
          </div>
        ) : null,
    },
  ];

  return (
    <ListPage
      title="Users"
      description="Staff accounts, their roles and the branches and warehouses they can work in."
      list={list}
      columns={columns}
      rowKey={(row) => row.id}
      searchPlaceholder="Search name, username or email"
      filters={<FilterSelect label="Status filter" options={STATUS_FILTERS} value={status} onChange={setStatus} />}
      newLabel="New user"
      onNew={manage ? dialog.openNew : undefined}
      onRowClick={dialog.openRecord}
    >
      {dialog.record !== undefined && (
        <UserDialog key={dialog.record?.id ?? 'new'} user={dialog.record} onClose={dialog.close} />
      )}
      {resetting !== null && (
        <ResetPasswordDialog key={resetting.id} user={resetting} onClose={() => setResetting(null)} />
      )}
    </ListPage>
  );
}
