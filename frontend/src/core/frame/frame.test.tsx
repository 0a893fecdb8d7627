import { screen, waitFor, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { afterEach, describe, expect, it } from 'vitest';
import { installFakeHost } from '../../test/fakeHost';
import { sessionAnswer } from '../../test/loopbackService';
import { startApp, stopApp } from '../../test/startApp';
import { LAST_SESSION_KEY, OFFLINE_DRAFTS_KEY, SIDEBAR_COLLAPSED_KEY } from '../storage/keys';
import { set } from '../storage/store';
import { initialCollapsed } from './collapse';
import { initials } from './initials';
import { unreadBadge } from './NotificationBell';

afterEach(stopApp);

function setWindowWidth(width: number) {
  Object.defineProperty(window, 'innerWidth', { value: width, configurable: true, writable: true });
}
afterEach(() => setWindowWidth(1024));

describe('frame rules', () => {
  it.each([
    ['Asha Rao', 'AR'],
    ['asha', 'A'],
    ['Asha Latha Rao', 'AL'],
    ['  ravi   kumar ', 'RK'],
    ['', '?'],
    ['   ', '?'],
    [null, '?'],
  ])('initials of %j: %s', (name, expected) => {
    expect(initials(name)).toBe(expected);
  });

  it.each([
    { stored: null, width: 1279, collapsed: true },
    { stored: null, width: 1280, collapsed: false },
    { stored: '1', width: 1920, collapsed: true },
    { stored: '0', width: 800, collapsed: false },
    { stored: 'yes', width: 800, collapsed: false },
  ])('sidebar stored $stored at $width px: collapsed $collapsed', ({ stored, width, collapsed }) => {
    expect(initialCollapsed(stored, width)).toBe(collapsed);
  });

  it.each([
    [0, null],
    [-1, null],
    [1, '1'],
    [99, '99'],
    [100, '99+'],
    [2500, '99+'],
  ])('unread %i shows badge %j', (count, badge) => {
    expect(unreadBadge(count)).toBe(badge);
  });

});

describe('sidebar', () => {
  it.each([
    { width: 1279, button: 'Expand sidebar' },
    { width: 1280, button: 'Collapse sidebar' },
  ])('starts by the window width ($width px) and remembers each toggle', async ({ width, button }) => {
    setWindowWidth(width);
    await startApp({ permissions: ['DASHBOARD_VIEW'] });
    const toggle = await screen.findByRole('button', { name: button });
    expect(localStorage.getItem(SIDEBAR_COLLAPSED_KEY)).toBeNull();

    const user = userEvent.setup();
    await user.click(toggle);
    const collapsedNow = button === 'Collapse sidebar';
    expect(localStorage.getItem(SIDEBAR_COLLAPSED_KEY)).toBe(collapsedNow ? '1' : '0');
    expect(screen.getByRole('button', { name: collapsedNow ? 'Expand sidebar' : 'Collapse sidebar' })).toBeInTheDocument();
  });

  it('highlights only the current item, the dashboard on / alone', async () => {
    setWindowWidth(1400);
    await startApp({ path: '/settings/account', permissions: ['DASHBOARD_VIEW'] });
    const nav = await screen.findByRole('navigation', { name: 'Main' });
    expect(within(nav).getByRole('link', { name: 'Settings' })).toHaveAttribute('aria-current', 'page');
    expect(within(nav).getByRole('link', { name: 'Dashboard' })).not.toHaveAttribute('aria-current');
    expect(screen.getByText('Powered by')).toBeInTheDocument();
  });
});

describe('menu drawer', () => {
  it('opens from the header and closes by the close button, the backdrop or choosing an item', async () => {
    await startApp({ permissions: ['DASHBOARD_VIEW'] });
    const user = userEvent.setup();
    const open = await screen.findByRole('button', { name: 'Open menu' });

    await user.click(open);
    await user.click(within(screen.getByRole('dialog', { name: 'Menu' })).getByRole('button', { name: 'Close menu' }));
    expect(screen.queryByRole('dialog', { name: 'Menu' })).not.toBeInTheDocument();

    await user.click(open);
    await user.click(screen.getByTestId('menu-backdrop'));
    expect(screen.queryByRole('dialog', { name: 'Menu' })).not.toBeInTheDocument();

    await user.click(open);
    await user.click(within(screen.getByRole('dialog', { name: 'Menu' })).getByRole('link', { name: 'Settings' }));
    expect(screen.queryByRole('dialog', { name: 'Menu' })).not.toBeInTheDocument();
    expect(window.location.pathname).toBe('/settings/account');
  });
});

describe('header', () => {
  it('shows the organisation, the user with initials and roles, and the pending drafts', async () => {
    await startApp({
      permissions: [],
      before: () =>
        set(
          OFFLINE_DRAFTS_KEY,
          JSON.stringify([
            { id: 'd1', tenantCode: 'acme', userId: 'u-1', status: 'PENDING' },
            { id: 'd2', tenantCode: 'acme', userId: 'u-1', status: 'SYNCED' },
          ]),
        ),
    });
    const header = (await screen.findByText('Organization:')).closest('header') as HTMLElement;
    expect(header).toHaveTextContent('Acme Pharma');
    expect(within(header).getByText('AR')).toBeInTheDocument();
    expect(within(header).getByText('Asha Rao')).toBeInTheDocument();
    expect(within(header).getByText('billing clerk')).toBeInTheDocument();
    expect(within(header).getByRole('link', { name: '1 offline draft pending' })).toHaveAttribute('href', '/offline-drafts');
    // Without NOTIFICATION_VIEW there is no bell, and nothing is asked for.
    expect(within(header).queryByRole('link', { name: /^Notifications/ })).not.toBeInTheDocument();
  });

  it.each([
    { count: 100, label: 'Notifications, 100 unread', badge: '99+' },
    { count: 0, label: 'Notifications, 0 unread', badge: null },
  ])('the bell shows $badge for $count unread', async ({ count, label, badge }) => {
    const { service } = await startApp({
      permissions: ['NOTIFICATION_VIEW'],
      answer: (request) => (request.path === '/notifications/unread-count' ? { status: 200, body: { count } } : undefined),
    });
    await waitFor(() => expect(service.to('/notifications/unread-count')).toHaveLength(1));
    const bell = await screen.findByRole('link', { name: label });
    expect(bell).toHaveAttribute('href', '/notifications');
    expect(bell).toHaveAttribute('title', 'Notifications');
    if (badge === null) expect(bell).toHaveTextContent('');
    else expect(bell).toHaveTextContent(badge);
  });

  it('signs out through the service and lands on sign-in', async () => {
    const { service } = await startApp({ permissions: [] });
    const user = userEvent.setup();
    await user.click(await screen.findByRole('button', { name: 'Sign out' }));
    await waitFor(() => expect(window.location.pathname).toBe('/login'));
    expect(service.to('/auth/logout')).toHaveLength(1);
  });
});

describe('offline frame', () => {
  const stored = sessionAnswer('stored', ['SALES_CREATE']);

  async function startOffline(permissions: string[], reconnectAnswer: { status: number; body?: unknown }) {
    const lastSession = { user: { ...stored.user, permissions }, tenant: stored.tenant };
    const { service } = await startApp({
      path: '/sales/invoices',
      permissions,
      refresh: (attempt) => (attempt === 1 ? { status: 503, body: { detail: 'Down for maintenance' } } : reconnectAnswer),
      before: () => set(LAST_SESSION_KEY, JSON.stringify(lastSession)),
    });
    await screen.findByText('Offline · Acme Pharma · Asha Rao');
    return service;
  }

  it.each([
    { permissions: ['SALES_CREATE'], body: 'Offline: drafts only' },
    { permissions: ['SALES_VIEW'], body: 'The server cannot be reached. Your role cannot prepare offline drafts.' },
  ])('replaces the layout on every path ($permissions)', async ({ permissions, body }) => {
    await startOffline(permissions, { status: 503 });
    expect(screen.getByRole('main')).toHaveTextContent(body);
    expect(screen.queryByRole('navigation', { name: 'Main' })).not.toBeInTheDocument();
  });

  it.each([
    { status: 503, toast: 'Still cannot reach the Corvandel server.', path: '/sales/invoices' },
    { status: 401, toast: 'Signed out: Session expired', path: '/login' },
  ])('reports a failed reconnect ($status)', async ({ status, toast, path }) => {
    await startOffline(['SALES_VIEW'], { status, body: { detail: 'Session expired', code: 'UNAUTHORIZED' } });
    const user = userEvent.setup();
    await user.click(screen.getByRole('button', { name: 'Reconnect' }));
    expect(await screen.findByRole('alert')).toHaveTextContent(toast);
    await waitFor(() => expect(window.location.pathname).toBe(path));
  });

  it('gives way to the full layout once reconnected, which alone checks for an update inside the host', async () => {
    const host = installFakeHost(async (name) => (name === 'updater_check' ? { version: '0.2.0' } : null));
    await startOffline(['SALES_VIEW'], { status: 200, body: sessionAnswer('back', ['SALES_VIEW']) });
    expect(host.mock.calls.filter(([name]) => name === 'updater_check')).toHaveLength(0);
    const user = userEvent.setup();
    await user.click(screen.getByRole('button', { name: 'Reconnect' }));
    expect(await screen.findByRole('navigation', { name: 'Main' })).toBeInTheDocument();
    expect(screen.queryByText(/^Offline ·/)).not.toBeInTheDocument();
    expect(await screen.findByText('Corvandel 0.2.0 is available')).toBeInTheDocument();
    expect(host.mock.calls.filter(([name]) => name === 'updater_check')).toHaveLength(1);
  });
});
