import { screen, waitFor, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { afterEach, describe, expect, it } from 'vitest';
import { startApp, stopApp } from '../../test/startApp';
import { sessionAnswer, type Answer, type ReceivedRequest, writesTo } from '../../test/loopbackService';
import { groupPermissions } from './roles/permissionGroups';
import type { Permission, Role } from './roles/types';

afterEach(stopApp);

const PERMISSIONS: Permission[] = [
  { module: 'Sales', code: 'SALES_VIEW', description: 'View sales' },
  { module: 'GST', code: 'GST_VIEW', description: 'View GST returns' },
  { module: 'Sales', code: 'SALES_CREATE', description: '' },
  { module: 'GST', code: 'GST_MANAGE', description: 'Record e-invoice details' },
  { module: 'Administration', code: 'ROLE_MANAGE', description: 'Manage roles' },
];
const ALL_CODES = PERMISSIONS.map((permission) => permission.code);

const ROLES: Role[] = [
  { id: 'r-owner', code: 'DISTRIBUTOR_OWNER', name: 'Distributor Owner', description: null, system: true, permissions: ALL_CODES, userCount: 1, version: 1 },
  { id: 'r-clerk', code: 'BILLING_CLERK', name: 'Billing Clerk', description: 'Counter staff', system: true, permissions: ['SALES_VIEW', 'SALES_CREATE'], userCount: 4, version: 2 },
  { id: 'r-audit', code: 'AUDITOR', name: 'Auditor', description: null, system: false, permissions: ['GST_VIEW'], userCount: 0, version: 5 },
];

// A ROLE_MANAGE holder who lacks GST_MANAGE.
const MANAGER = ['ROLE_VIEW', 'ROLE_MANAGE', 'SALES_VIEW', 'SALES_CREATE', 'GST_VIEW'];

async function openRoles({
  permissions = MANAGER,
  owner = false,
  override,
}: { permissions?: string[]; owner?: boolean; override?: (request: ReceivedRequest) => Answer | undefined } = {}) {
  const session = sessionAnswer('roles', permissions);
  const started = await startApp({
    path: '/settings/roles',
    permissions,
    refresh: () => ({ status: 200, body: { ...session, user: { ...session.user, owner } } }),
    answer: (request) => {
      const answered = override?.(request);
      if (answered !== undefined) return answered;
      if (request.path === '/roles') return request.method === 'GET' ? { status: 200, body: ROLES } : { status: 201, body: {} };
      if (request.path === '/roles/permissions') return { status: 200, body: PERMISSIONS };
      if (request.method !== 'GET') return { status: 200, body: {} };
      return undefined;
    },
  });
  // The first visit also fetches the page module.
  const table = await screen.findByRole('table', {}, { timeout: 5_000 });
  const rowOf = (name: string) => within(table).getByRole('row', { name: new RegExp(name) });
  const roleReads = () => started.service.to('/roles').filter((request) => request.method === 'GET');
  const writes = () => writesTo(started.service);
  return { ...started, user: userEvent.setup(), table, rowOf, roleReads, writes };
}

const dialog = () => screen.getByRole('dialog');
const footerButtons = () => within(dialog()).getAllByRole('button').map((button) => button.textContent || button.getAttribute('aria-label'));

describe('roles table', () => {
  it('lists each role with its type, counts and, for custom roles only, "Delete"', async () => {
    const { table, rowOf } = await openRoles();
    expect(screen.getByRole('heading', { level: 1, name: 'Roles & permissions' })).toBeInTheDocument();
    expect(screen.getByRole('button', { name: 'New role' })).toBeInTheDocument();
    expect(within(table).getAllByRole('columnheader').map((cell) => cell.textContent)).toEqual(['Role', 'Code', 'Type', 'Permissions', 'Users', 'Delete']);
    expect(within(rowOf('Billing Clerk')).getAllByRole('cell').map((cell) => cell.textContent)).toEqual(['Billing Clerk', 'BILLING_CLERK', 'System', '2', '4', '']);
    expect(within(rowOf('Auditor')).getAllByRole('cell').map((cell) => cell.textContent)).toEqual(['Auditor', 'AUDITOR', 'Custom', '1', '0', 'Delete']);
  });

  it('offers neither "New role" nor "Delete" to a viewer', async () => {
    const { table } = await openRoles({ permissions: ['ROLE_VIEW'] });
    expect(within(table).queryByRole('button', { name: 'Delete' })).not.toBeInTheDocument();
    expect(screen.queryByRole('button', { name: 'New role' })).not.toBeInTheDocument();
  });

  it('deletes after the confirmation, then reads the roles again', async () => {
    const { user, rowOf, writes, roleReads } = await openRoles();
    await user.click(within(rowOf('Auditor')).getByRole('button', { name: 'Delete' }));
    const confirm = await screen.findByRole('dialog', { name: 'Delete role' });
    expect(confirm).toHaveTextContent('Delete the role Auditor? Users must not be assigned to it.');
    expect(within(confirm).getByText('Auditor', { selector: 'strong' })).toBeInTheDocument();
    await user.click(within(confirm).getByRole('button', { name: 'Delete' }));

    expect(await screen.findByText('Role deleted')).toBeInTheDocument();
    expect(writes()).toMatchObject([{ method: 'DELETE', path: '/roles/r-audit' }]);
    await waitFor(() => expect(screen.queryByRole('dialog')).not.toBeInTheDocument());
    await waitFor(() => expect(roleReads()).toHaveLength(2));
  });

  it('toasts a refused deletion and closes the confirmation', async () => {
    const { user, rowOf } = await openRoles({
      override: (request) =>
        request.method === 'DELETE' ? { status: 409, body: { detail: 'The role Auditor is assigned to 2 users.' } } : undefined,
    });
    await user.click(within(rowOf('Auditor')).getByRole('button', { name: 'Delete' }));
    await user.click(within(await screen.findByRole('dialog', { name: 'Delete role' })).getByRole('button', { name: 'Delete' }));
    expect(await screen.findByText('The role Auditor is assigned to 2 users.')).toBeInTheDocument();
    await waitFor(() => expect(screen.queryByRole('dialog')).not.toBeInTheDocument());
  });
});

describe('role dialog', () => {
  it.each([
    { who: 'a ROLE_MANAGE holder without GST_MANAGE', owner: false, gstManage: false },
    { who: 'the owner', owner: true, gstManage: true },
  ])('lets $who tick only codes they may grant', async ({ owner, gstManage }) => {
    const { user, rowOf } = await openRoles({ owner });
    for (const role of ['Billing Clerk', 'Auditor']) {
      await user.click(rowOf(role));
      const box = await within(await screen.findByRole('dialog')).findByRole('checkbox', { name: 'Record e-invoice details' });
      expect(box.hasAttribute('disabled')).toBe(!gstManage);
      expect(within(dialog()).getByRole('checkbox', { name: 'View sales' })).toBeEnabled();
      await user.click(within(dialog()).getByRole('button', { name: 'Cancel' }));
      await waitFor(() => expect(screen.queryByRole('dialog')).not.toBeInTheDocument());
    }
  });

  it('groups the catalogue by module in the order given, labelled by description or code', async () => {
    const { user, rowOf } = await openRoles();
    await user.click(rowOf('Billing Clerk'));
    await within(await screen.findByRole('dialog', { name: 'Role: Billing Clerk' })).findByRole('group', { name: 'Sales' });
    const groups = within(dialog()).getAllByRole('group').filter((group) => group.querySelector('legend') !== null);
    expect(groups.map((group) => group.querySelector('legend')?.textContent)).toEqual(['Sales', 'GST', 'Administration']);
    const sales = within(groups[0] as HTMLElement).getAllByRole('checkbox');
    expect(sales.map((box) => box.closest('label')?.textContent)).toEqual(['View sales', 'SALES_CREATE']);
    expect(sales.map((box) => box.closest('label')?.title)).toEqual(['SALES_VIEW', 'SALES_CREATE']);
    expect(sales.every((box) => (box as HTMLInputElement).checked)).toBe(true);
    // A system role keeps its code.
    expect(within(dialog()).getByLabelText(/^Code/)).toBeDisabled();
  });

  it('shows DISTRIBUTOR_OWNER read-only, with only "Close"', async () => {
    const { user, rowOf } = await openRoles({ owner: true, permissions: [...MANAGER, 'GST_MANAGE'] });
    await user.click(rowOf('Distributor Owner'));
    await within(await screen.findByRole('dialog', { name: 'Role: Distributor Owner' })).findAllByRole('checkbox');
    const boxes = within(dialog()).getAllByRole('checkbox');
    expect(boxes).toHaveLength(PERMISSIONS.length);
    expect(boxes.every((box) => (box as HTMLInputElement).checked && (box as HTMLInputElement).disabled)).toBe(true);
    expect(within(dialog()).getByLabelText(/^Name/)).toBeDisabled();
    expect(footerButtons()).toEqual(['Close', 'Close']);
  });

  it('is read-only for a viewer', async () => {
    const { user, rowOf } = await openRoles({ permissions: ['ROLE_VIEW', 'GST_VIEW'] });
    await user.click(rowOf('Auditor'));
    await within(await screen.findByRole('dialog', { name: 'Role: Auditor' })).findAllByRole('checkbox');
    expect(within(dialog()).getByRole('checkbox', { name: 'View GST returns' })).toBeDisabled();
    expect(footerButtons()).toEqual(['Close', 'Close']);
  });

  it('upper-cases the code as typed, waits for code and name, and saves the new role', async () => {
    const { user, writes, roleReads } = await openRoles();
    await user.click(screen.getByRole('button', { name: 'New role' }));
    await screen.findByRole('dialog', { name: 'New role' });
    const save = within(dialog()).getByRole('button', { name: 'Save' });
    expect(save).toBeDisabled();

    const code = within(dialog()).getByLabelText(/^Code/);
    await user.type(code, 'gst_desk1');
    expect(code).toHaveValue('GST_DESK1');
    expect(save).toBeDisabled();
    await user.type(within(dialog()).getByLabelText(/^Name/), 'GST desk');
    await user.click(await within(dialog()).findByRole('checkbox', { name: 'View GST returns' }));
    await user.click(save);

    expect(await screen.findByText('Role saved')).toBeInTheDocument();
    expect(writes()).toEqual([
      expect.objectContaining({
        method: 'POST',
        path: '/roles',
        body: { code: 'GST_DESK1', name: 'GST desk', description: null, permissions: ['GST_VIEW'] },
      }),
    ]);
    await waitFor(() => expect(screen.queryByRole('dialog')).not.toBeInTheDocument());
    await waitFor(() => expect(roleReads()).toHaveLength(2));
  });

  it('sends an edit with its version, and shows a refusal at the top without a toast', async () => {
    const { user, rowOf, writes } = await openRoles({
      override: (request) =>
        request.method === 'PUT' ? { status: 409, body: { detail: 'Someone else changed this role.' } } : undefined,
    });
    await user.click(rowOf('Auditor'));
    await user.click(await within(await screen.findByRole('dialog', { name: 'Role: Auditor' })).findByRole('checkbox', { name: 'View sales' }));
    await user.click(within(dialog()).getByRole('button', { name: 'Save' }));

    const box = await within(dialog()).findByRole('alert');
    expect(box).toHaveTextContent('Someone else changed this role.');
    expect(screen.getAllByText('Someone else changed this role.')).toHaveLength(1);
    expect(writes()).toEqual([
      expect.objectContaining({
        method: 'PUT',
        path: '/roles/r-audit',
        body: { code: 'AUDITOR', name: 'Auditor', description: null, permissions: ['GST_VIEW', 'SALES_VIEW'], version: 5 },
      }),
    ]);
  });
});

describe('permission groups', () => {
  it('keeps the first appearance of each module and the order inside it', () => {
    const grouped = groupPermissions(PERMISSIONS).map((group) => [group.module, group.permissions.map((entry) => entry.code)]);
    expect(grouped).toEqual([
      ['Sales', ['SALES_VIEW', 'SALES_CREATE']],
      ['GST', ['GST_VIEW', 'GST_MANAGE']],
      ['Administration', ['ROLE_MANAGE']],
    ]);
  });
});
