import { QueryClientProvider } from '@tanstack/react-query';
import { act, render, screen, waitFor } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import type { ComponentType } from 'react';
import { MemoryRouter, Route, Routes } from 'react-router';
import { afterEach, describe, expect, it } from 'vitest';
import { sessionAnswer } from '../test/loopbackService';
import { AuthProvider } from '../core/auth';
import { AppLayout, OfflineFrame } from '../core/frame';
import { ToastProvider } from '../core/ui';
import { testQueryClient } from '../core/ui/testing/renderWithProviders';
import { NO_ACCESS_TEXT, SessionGuard } from '../core/routes/guards';
import { lazyPage } from '../core/routes/lazyPage';
import { NOT_FOUND_TEXT } from '../core/routes/NotFound';
import { prepareSession, startApp, stopApp } from '../test/startApp';
import { NAVIGATION } from './screens';

afterEach(stopApp);

const currentPath = () => window.location.pathname + window.location.search;

describe('session guard', () => {
  it('sends an anonymous user to sign-in and back to the path they asked for', async () => {
    await startApp({
      path: '/sales/invoices/abc?tab=payments',
      permissions: null,
      answer: (request) =>
        request.path === '/auth/login'
          ? { status: 200, body: sessionAnswer('login', ['SALES_VIEW']) }
          : undefined,
    });
    await waitFor(() => expect(window.location.pathname).toBe('/login'));
    // The redirect replaced the history entry rather than adding one.
    expect(window.history.state?.usr).toEqual({ from: '/sales/invoices/abc?tab=payments' });

    const user = userEvent.setup();
    await user.type(await screen.findByLabelText('Organization code'), 'acme');
    await user.type(screen.getByLabelText('Username or email'), 'asha');
    await user.type(screen.getByLabelText('Password'), 'secret123');
    await user.click(screen.getByRole('button', { name: 'Sign in' }));

    await waitFor(() => expect(currentPath()).toBe('/sales/invoices/abc?tab=payments'));
    // The invoice page itself asks for the invoice.
    expect(await screen.findByText('No such resource')).toBeInTheDocument();
  });

  it('opens the dashboard from the host window start page, signed in or after signing in', async () => {
    await startApp({ path: '/index.html' });
    expect(await screen.findByRole('heading', { level: 1 })).toHaveTextContent('Welcome, Asha Rao');
    expect(currentPath()).toBe('/');
    stopApp();

    await startApp({
      path: '/index.html',
      permissions: null,
      answer: (request) =>
        request.path === '/auth/login' ? { status: 200, body: sessionAnswer('login', ['SALES_VIEW']) } : undefined,
    });
    const user = userEvent.setup();
    await user.type(await screen.findByLabelText('Organization code'), 'acme');
    await user.type(screen.getByLabelText('Username or email'), 'asha');
    await user.type(screen.getByLabelText('Password'), 'secret123');
    await user.click(screen.getByRole('button', { name: 'Sign in' }));
    expect(await screen.findByRole('heading', { level: 1 })).toHaveTextContent('Welcome, Asha Rao');
    expect(currentPath()).toBe('/');
  });

  it('shows the start-up indicator while the session is restored', async () => {
    await startApp({ path: '/' });
    expect(screen.getByRole('status')).toHaveTextContent('Starting Corvandel…');
    expect(await screen.findByRole('heading', { level: 1 })).toHaveTextContent('Welcome, Asha Rao');
  });
});

describe('public-only guard', () => {
  it.each(['/login', '/register'])('sends a signed-in user from %s to the dashboard', async (path) => {
    await startApp({ path });
    await waitFor(() => expect(window.location.pathname).toBe('/'));
    expect(await screen.findByRole('heading', { level: 1 })).toHaveTextContent('Welcome, Asha Rao');
  });

  it('lets an anonymous user reach the password recovery page', async () => {
    await startApp({ path: '/forgot-password', permissions: null });
    await waitFor(() => expect(screen.queryByText('Starting Corvandel…')).not.toBeInTheDocument());
    expect(window.location.pathname).toBe('/forgot-password');
  });
});

describe('route table', () => {
  it.each(['/no/such/page', '/delivery/setup/extra', '/products/p1/extra'])('shows "Page not found." inside the layout at %s', async (path) => {
    await startApp({ path, permissions: ['DELIVERY_VIEW', 'PRODUCT_VIEW'] });
    expect(await screen.findByText(NOT_FOUND_TEXT)).toBeInTheDocument();
    expect(screen.getByRole('navigation', { name: 'Main' })).toBeInTheDocument();
  });

  it('opens the dashboard and account settings for a user without any permission', async () => {
    await startApp({ path: '/settings/account', permissions: [] });
    expect(await screen.findByRole('heading', { level: 1, name: 'Account settings' })).toBeInTheDocument();
    const nav = screen.getByRole('navigation', { name: 'Main' });
    expect(nav).toHaveTextContent('Settings');
    expect(nav).not.toHaveTextContent('Dashboard');
  });
});

describe('separately loaded page', () => {
  function deferredModule() {
    let resolve!: (module: { default: ComponentType }) => void;
    let requests = 0;
    const load = () => {
      requests += 1;
      return new Promise<{ default: ComponentType }>((done) => {
        resolve = done;
      });
    };
    return { load, resolve: (module: { default: ComponentType }) => resolve(module), requests: () => requests };
  }

  /** The real session and frame around one route of our own. */
  async function renderInLayout(permissions: string[], Page: ComponentType, path: string) {
    await prepareSession({ permissions });
    return render(
      <QueryClientProvider client={testQueryClient()}>
        <MemoryRouter initialEntries={[path]}>
          <ToastProvider>
            <AuthProvider>
              <Routes>
                <Route element={<SessionGuard layout={<AppLayout navigation={NAVIGATION} />} offline={<OfflineFrame offlineWork={null} />} />}>
                  <Route path="reports" element={<Page />} />
                </Route>
              </Routes>
            </AuthProvider>
          </ToastProvider>
        </MemoryRouter>
      </QueryClientProvider>,
    );
  }

  it('is fetched only when opened, with the loading indicator until it arrives', async () => {
    const module = deferredModule();
    const Reports = lazyPage(module.load, ['REPORT_VIEW']);
    expect(module.requests()).toBe(0);
    await renderInLayout(['REPORT_VIEW'], Reports, '/reports');
    await waitFor(() => expect(module.requests()).toBe(1));
    expect(screen.getByRole('status')).toHaveTextContent('Loading…');
    await act(async () => module.resolve({ default: () => <p>Report catalogue</p> }));
    expect(await screen.findByText('Report catalogue')).toBeInTheDocument();
  });

  it('is refused, and never fetched, without any of its codes', async () => {
    const module = deferredModule();
    const Reports = lazyPage(module.load, ['REPORT_VIEW', 'GST_VIEW']);
    await renderInLayout(['SALES_VIEW'], Reports, '/reports');
    expect(await screen.findByText(NO_ACCESS_TEXT)).toBeInTheDocument();
    expect(module.requests()).toBe(0);
  });

  it('shows a module that cannot be fetched as an error inside the frame', async () => {
    const Reports = lazyPage(() => Promise.reject(new Error('Failed to fetch dynamically imported module')), ['REPORT_VIEW']);
    await renderInLayout(['REPORT_VIEW'], Reports, '/reports');
    expect(await screen.findByRole('alert')).toHaveTextContent('Failed to fetch dynamically imported module');
    expect(screen.getByRole('navigation', { name: 'Main' })).toBeInTheDocument();
  });
});
