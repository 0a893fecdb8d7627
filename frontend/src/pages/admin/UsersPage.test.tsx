import { screen, waitFor, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { afterEach, describe, expect, it } from 'vitest';
import { startApp, stopApp } from '../../test/startApp';
import type { Answer, ReceivedRequest } from '../../test/loopbackService';
import type { User } from './users/types';
import { pathOf, queryOf, writesTo } from '../../test/loopbackService';

afterEach(stopApp);

const MANAGER = ['USER_VIEW', 'USER_MANAGE'];

function person(id: string, fullName: string, username: string, extra: Partial<User> = {}): User {
  return {
    id,
    fullName,
    username,
    email: `${username}@acme.in`,
    phone: null,
    roleIds: ['r-clerk'],
    roleNames: ['Billing Clerk'],
    branchIds: [],
    warehouseIds: [],
    defaultBranchId: null,
    defaultWarehouseId: null,
    lastLoginAt: null,
    status: 'ACTIVE',
    owner: false,
    version: 3,
    ...extra,
  };
}

const USERS: User[] = [
  person('u-owner', 'Vikram Shah', 'vikram', { owner: true, roleIds: ['r-owner'], roleNames: ['Distributor Owner'] }),
  // The signed-in user of the test session (sessionAnswer's id).
  person('u-1', 'Asha Rao', 'asha'),
  person('u-2', 'Counter Clerk', 'clerk1', {
    phone: '98200 12345',
    roleIds: ['r-clerk', 'r-stock'],
    roleNames: ['Billing Clerk', 'Stock Keeper'],
    branchIds: ['b1'],
    warehouseIds: ['w1'],
    defaultBranchId: 'b1',
    defaultWarehouseId: 'w1',
    lastLoginAt: '2026-03-05T04:34:00Z',
  }),
  person('u-3', 'Locked Out', 'locked', { status: 'LOCKED' }),
];

const LOOKUPS = {
  branches: [
    { id: 'b1', code: 'MAIN', name: 'Main branch' },
    { id: 'b2', code: 'NRTH', name: 'North branch' },
  ],
  warehouses: [
    { id: 'w1', code: 'MW', name: 'Main store', branchId: 'b1' },
    { id: 'w2', code: 'NW', name: 'North store', branchId: 'b2' },
    { id: 'w3', code: 'MC', name: 'Main cold room', branchId: 'b1' },
  ],
  manufacturers: [],
  categories: [],
  dosageForms: [],
  schedules: [],
  taxProfiles: [],
  units: [],
  priceLists: [],
  customerTypes: [],
};

const ROLES = [
  { id: 'r-owner', code: 'DISTRIBUTOR_OWNER', name: 'Distributor Owner', description: null, system: true, permissions: [], userCount: 1, version: 1 },
  { id: 'r-clerk', code: 'BILLING_CLERK', name: 'Billing Clerk', description: null, system: true, permissions: [], userCount: 2, version: 1 },
  { id: 'r-stock', code: 'STOCK_KEEPER', name: 'Stock Keeper', description: null, system: false, permissions: [], userCount: 1, version: 1 },
];


type Override = (request: ReceivedRequest) => Answer | undefined;

async function openUsers({ permissions = MANAGER, override }: { permissions?: string[]; override?: Override } = {}) {
  const started = await startApp({
    path: '/settings/users',
    permissions,
    answer: (request) => {
      const answered = override?.(request);
      if (answered !== undefined) return answered;
      const path = pathOf(request);
      if (request.method === 'GET' && path === '/users') {
        return { status: 200, body: { items: USERS, page: 0, totalPages: 1, totalItems: USERS.length } };
      }
      if (path === '/lookups') return { status: 200, body: LOOKUPS };
      if (path === '/roles') return { status: 200, body: ROLES };
      if (request.method !== 'GET') return { status: 204 };
      return undefined;
    },
  });
  // The first visit also fetches the page module.
  const table = await screen.findByRole('table', {}, { timeout: 5_000 });
  const rowOf = (name: string) => within(table).getByRole('row', { name: new RegExp(name) });
  const listReads = () => started.service.received.filter((request) => request.method === 'GET' && pathOf(request) === '/users');
  const writes = () => writesTo(started.service);
  return { ...started, user: userEvent.setup(), table, rowOf, listReads, writes };
}

describe('users list', () => {
  it('shows each user with roles, last login and status, the owner marked', async () => {
    const { table, rowOf } = await openUsers();
    expect(screen.getByRole('heading', { level: 1, name: 'Users' })).toBeInTheDocument();
    expect(screen.getByText('Staff accounts, their roles and the branches and warehouses they can work in.')).toBeInTheDocument();
    const headers = within(table).getAllByRole('columnheader').map((cell) => cell.textContent);
    expect(headers).toEqual(['Name', 'Username', 'Email', 'Roles', 'Last login', 'Status', 'Actions']);
    expect(within(rowOf('Vikram Shah')).getByText('Owner')).toBeInTheDocument();
    expect(rowOf('Counter Clerk')).toHaveTextContent('Billing Clerk, Stock Keeper');
    expect(rowOf('Counter Clerk')).toHaveTextContent('05/03/2026');
    expect(rowOf('Locked Out')).toHaveTextContent('LOCKED');
    expect(rowOf('Locked Out')).toHaveTextContent('—');
  });

  it('asks for the search, the status and the sort the user chooses', async () => {
    const { user, listReads } = await openUsers();
    expect(queryOf(listReads()[0] as ReceivedRequest)).toEqual({ sort: 'fullName,asc', page: '0', size: '50' });

    await user.selectOptions(screen.getByRole('combobox', { name: 'Status filter' }), 'Locked');
    await waitFor(() => expect(queryOf(listReads().at(-1) as ReceivedRequest)).toMatchObject({ status: 'LOCKED' }));
    await user.type(screen.getByPlaceholderText('Search name, username or email'), 'clerk');
    await waitFor(() => expect(queryOf(listReads().at(-1) as ReceivedRequest)).toMatchObject({ q: 'clerk', status: 'LOCKED' }));
    await user.click(screen.getByRole('button', { name: 'Last login' }));
    await waitFor(() => expect(queryOf(listReads().at(-1) as ReceivedRequest)).toMatchObject({ sort: 'lastLoginAt,asc' }));

    await user.selectOptions(screen.getByRole('combobox', { name: 'Status filter' }), 'All statuses');
    await waitFor(() => expect(queryOf(listReads().at(-1) as ReceivedRequest)).not.toHaveProperty('status'));
  });

  it('offers reset and activation on other users only, never on the owner or oneself', async () => {
    const { rowOf } = await openUsers();
    expect(screen.getByRole('button', { name: 'New user' })).toBeInTheDocument();
    for (const name of ['Vikram Shah', 'Asha Rao']) {
      expect(within(rowOf(name)).queryAllByRole('button')).toHaveLength(0);
    }
    expect(within(rowOf('Counter Clerk')).getByRole('button', { name: 'Reset password for clerk1' })).toBeInTheDocument();
    expect(within(rowOf('Counter Clerk')).getByRole('button', { name: 'Deactivate' })).toBeInTheDocument();
    expect(within(rowOf('Locked Out')).getByRole('button', { name: 'Activate' })).toBeInTheDocument();
  });

  it('gives a viewer without USER_MANAGE no buttons at all', async () => {
    const { table } = await openUsers({ permissions: ['USER_VIEW'] });
    expect(within(table).queryAllByRole('button', { name: /Reset password|Activate|Deactivate/ })).toHaveLength(0);
    expect(screen.queryByRole('button', { name: 'New user' })).not.toBeInTheDocument();
  });

  it.each([
    { name: 'Locked Out', id: 'u-3', button: 'Activate', sent: 'ACTIVE' },
    { name: 'Counter Clerk', id: 'u-2', button: 'Deactivate', sent: 'INACTIVE' },
  ])('$button on $name sends $sent, reloads the list and stays out of the row dialog', async ({ name, id, button, sent }) => {
    const { user, rowOf, writes, listReads } = await openUsers();
    await user.click(within(rowOf(name)).getByRole('button', { name: button }));
    expect(await screen.findByText('User status changed')).toBeInTheDocument();
    expect(writes()).toMatchObject([{ method: 'PATCH', path: `/users/${id}/status`, body: { status: sent } }]);
    await waitFor(() => expect(listReads()).toHaveLength(2));
    expect(screen.queryByRole('dialog')).not.toBeInTheDocument();
  });

  it('toasts a refused status change', async () => {
    const { user, rowOf } = await openUsers({
      override: (request) =>
        request.method === 'PATCH' ? { status: 403, body: { detail: 'You cannot manage a user who holds permissions you do not have.' } } : undefined,
    });
    await user.click(within(rowOf('Counter Clerk')).getByRole('button', { name: 'Deactivate' }));
    expect(await screen.findByText('You cannot manage a user who holds permissions you do not have.')).toBeInTheDocument();
  });

  it('shows a failed read with "Try again", which reads again', async () => {
    let fail = true;
    await startApp({
      path: '/settings/users',
      permissions: MANAGER,
      answer: (request) => {
        if (pathOf(request) !== '/users') return undefined;
        if (fail) return { status: 404, body: { detail: 'Users are unavailable' } };
        return { status: 200, body: { items: USERS, page: 0, totalPages: 1, totalItems: USERS.length } };
      },
    });
    expect(await screen.findByText('Users are unavailable')).toBeInTheDocument();
    fail = false;
    await userEvent.setup().click(screen.getByRole('button', { name: 'Try again' }));
    expect(await screen.findByText('Counter Clerk')).toBeInTheDocument();
  });
});

describe('user dialog', () => {
  const dialog = () => screen.getByRole('dialog');
  const checkbox = (name: string) => within(dialog()).getByRole('checkbox', { name });
  // Labels of required fields end in an asterisk.
  const field = (label: string) => within(dialog()).getByLabelText(new RegExp(`^${label}\\*?$`));

  it('fills from the user, shows warehouses of ticked branches only, and saves without a password', async () => {
    const { user, rowOf, writes, listReads } = await openUsers();
    await user.click(rowOf('Counter Clerk'));
    expect(await screen.findByRole('dialog', { name: 'User clerk1' })).toBeInTheDocument();

    expect(field('Full name')).toHaveValue('Counter Clerk');
    expect(field('Phone')).toHaveValue('98200 12345');
    expect(within(dialog()).queryByLabelText(/^Initial password/)).not.toBeInTheDocument();
    expect(checkbox('Billing Clerk')).toBeChecked();
    expect(checkbox('Stock Keeper')).toBeChecked();
    expect(checkbox('Distributor Owner')).not.toBeChecked();
    expect(checkbox('MAIN - Main branch')).toBeChecked();
    // Only the ticked branch's warehouses are offered.
    expect(checkbox('MW - Main store')).toBeChecked();
    expect(checkbox('MC - Main cold room')).not.toBeChecked();
    expect(within(dialog()).queryByRole('checkbox', { name: 'NW - North store' })).not.toBeInTheDocument();
    expect(field('Default branch')).toHaveValue('b1');
    expect(field('Default warehouse')).toHaveValue('w1');

    await user.click(checkbox('NRTH - North branch'));
    await user.click(checkbox('NW - North store'));
    const defaultWarehouses = within(field('Default warehouse')).getAllByRole('option');
    expect(defaultWarehouses.map((option) => option.textContent)).toEqual(['—', 'Main store', 'North store']);
    await user.clear(field('Phone'));
    await user.click(within(dialog()).getByRole('button', { name: 'Save' }));

    expect(await screen.findByText('User saved')).toBeInTheDocument();
    expect(writes()).toEqual([
      expect.objectContaining({
        method: 'PUT',
        path: '/users/u-2',
        body: {
          username: 'clerk1',
          email: 'clerk1@acme.in',
          fullName: 'Counter Clerk',
          phone: null,
          password: null,
          roleIds: ['r-clerk', 'r-stock'],
          branchIds: ['b1', 'b2'],
          warehouseIds: ['w1', 'w2'],
          defaultBranchId: 'b1',
          defaultWarehouseId: 'w1',
          version: 3,
        },
      }),
    ]);
    await waitFor(() => expect(screen.queryByRole('dialog')).not.toBeInTheDocument());
    await waitFor(() => expect(listReads()).toHaveLength(2));
  });

  it('checks a new user before sending, then creates them with the initial password', async () => {
    const { user, writes } = await openUsers();
    await user.click(screen.getByRole('button', { name: 'New user' }));
    await screen.findByRole('dialog', { name: 'New user' });
    expect(within(dialog()).getByText('Select a branch first.')).toBeInTheDocument();
    expect(within(dialog()).getByText('The user should change it after first login.')).toBeInTheDocument();

    await user.type(field('Username'), 'ab');
    await user.type(field('Email'), 'not-an-email');
    await user.type(field('Initial password'), 'letters-only');
    await user.click(within(dialog()).getByRole('button', { name: 'Save' }));
    for (const [label, message] of [
      ['Full name', 'Required'],
      ['Username', '3-100 letters, digits, dot, underscore or hyphen'],
      ['Email', 'Invalid email'],
      ['Initial password', 'Use 8+ characters with at least one letter and one digit'],
    ] as const) {
      expect(field(label)).toHaveAccessibleDescription(message);
    }
    expect(within(dialog()).getByText('Assign at least one role')).toBeInTheDocument();
    expect(writes()).toHaveLength(0);

    await user.type(field('Full name'), '  Neha Iyer ');
    await user.type(field('Username'), 'c');
    await user.clear(field('Email'));
    await user.type(field('Email'), 'neha@acme.in');
    await user.clear(field('Initial password'));
    await user.type(field('Initial password'), 'Welcome123');
    await user.click(checkbox('Stock Keeper'));
    await user.click(within(dialog()).getByRole('button', { name: 'Save' }));

    expect(await screen.findByText('User created')).toBeInTheDocument();
    expect(writes()).toMatchObject([
      {
        method: 'POST',
        path: '/users',
        body: {
          username: 'abc',
          email: 'neha@acme.in',
          fullName: 'Neha Iyer',
          phone: null,
          password: 'Welcome123',
          roleIds: ['r-stock'],
          branchIds: [],
          warehouseIds: [],
          defaultBranchId: null,
          defaultWarehouseId: null,
        },
      },
    ]);
    expect((writes()[0]?.body as Record<string, unknown>).version).toBeUndefined();
  });

  it('puts the service’s field errors under their fields and keeps the dialog open', async () => {
    const { user, rowOf } = await openUsers({
      override: (request) =>
        request.method === 'PUT'
          ? { status: 400, body: { detail: 'Invalid input', code: 'VALIDATION', errors: { username: 'This username is already taken' } } }
          : undefined,
    });
    await user.click(rowOf('Counter Clerk'));
    await screen.findByRole('dialog', { name: 'User clerk1' });
    await user.click(within(dialog()).getByRole('button', { name: 'Save' }));
    await waitFor(() =>
      expect(field('Username')).toHaveAccessibleDescription('This username is already taken'),
    );
    expect(screen.queryByText('Invalid input')).not.toBeInTheDocument();
  });

  it('is read-only for a viewer: every field disabled and only "Close"', async () => {
    const { user, rowOf } = await openUsers({ permissions: ['USER_VIEW'] });
    await user.click(rowOf('Counter Clerk'));
    await screen.findByRole('dialog', { name: 'User clerk1' });
    expect(field('Full name')).toBeDisabled();
    expect(checkbox('Billing Clerk')).toBeDisabled();
    expect(within(dialog()).getAllByRole('button').map((button) => button.textContent || button.getAttribute('aria-label'))).toEqual(['Close', 'Close']);
  });

  it('shows nothing when the roles cannot be read', async () => {
    const { user, rowOf, service } = await openUsers({
      override: (request) => (pathOf(request) === '/roles' ? { status: 403, body: { detail: 'No' } } : undefined),
    });
    await user.click(rowOf('Counter Clerk'));
    await waitFor(() => expect(service.received.some((request) => pathOf(request) === '/roles')).toBe(true));
    expect(screen.queryByRole('dialog')).not.toBeInTheDocument();
  });
});

describe('reset password', () => {
  it('is enabled only for a password that passes, and signs the user out everywhere', async () => {
    const { user, rowOf, writes } = await openUsers();
    await user.click(within(rowOf('Counter Clerk')).getByRole('button', { name: 'Reset password for clerk1' }));
    const dialog = await screen.findByRole('dialog', { name: 'Reset password for clerk1' });
    const field = within(dialog).getByLabelText('New password');
    const send = within(dialog).getByRole('button', { name: 'Reset password' });
    expect(send).toBeDisabled();
    expect(field).not.toHaveAccessibleDescription();

    await user.type(field, 'short1');
    expect(field).toHaveAccessibleDescription('Use 8+ characters with at least one letter and one digit');
    expect(send).toBeDisabled();
    await user.type(field, '234');
    expect(send).toBeEnabled();
    await user.click(send);

    expect(await screen.findByText('Password reset; clerk1 has been signed out everywhere')).toBeInTheDocument();
    expect(writes()).toMatchObject([{ method: 'POST', path: '/users/u-2/reset-password', body: { newPassword: 'short1234' } }]);
    await waitFor(() => expect(screen.queryByRole('dialog')).not.toBeInTheDocument());
  });

  it('toasts a refusal and stays open', async () => {
    const { user, rowOf } = await openUsers({
      override: (request) => (request.method === 'POST' ? { status: 403, body: { detail: 'Not yours to reset' } } : undefined),
    });
    await user.click(within(rowOf('Locked Out')).getByRole('button', { name: 'Reset password for locked' }));
    const dialog = await screen.findByRole('dialog', { name: 'Reset password for locked' });
    await user.type(within(dialog).getByLabelText('New password'), 'Another123');
    await user.click(within(dialog).getByRole('button', { name: 'Reset password' }));
    expect(await screen.findByText('Not yours to reset')).toBeInTheDocument();
    expect(screen.getByRole('dialog', { name: 'Reset password for locked' })).toBeInTheDocument();
  });
});
