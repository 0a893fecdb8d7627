import { screen, waitFor } from '@testing-library/react';
import { afterEach, describe, expect, it } from 'vitest';
import { startApp, stopApp } from '../test/startApp';

afterEach(stopApp);

describe('application', () => {
  it('starts anonymous on a fresh device and shows sign-in', async () => {
    const { service } = await startApp({ path: '/', permissions: null });
    await waitFor(() => expect(window.location.pathname).toBe('/login'));
    expect(await screen.findByRole('button', { name: 'Sign in' })).toBeInTheDocument();
    // Nothing to restore: the service is not asked.
    expect(service.received).toHaveLength(0);
  });

  it('restores a remembered session into the layout, reading the path from the address', async () => {
    const { service } = await startApp({ path: '/settings/account', permissions: ['DASHBOARD_VIEW'] });
    expect(await screen.findByRole('heading', { level: 1, name: 'Account settings' })).toBeInTheDocument();
    expect(screen.getByRole('navigation', { name: 'Main' })).toBeInTheDocument();
    expect(service.to('/auth/refresh')).toHaveLength(1);
  });
});
