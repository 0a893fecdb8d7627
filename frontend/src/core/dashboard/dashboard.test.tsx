import { screen } from '@testing-library/react';
import { afterEach, describe, expect, it } from 'vitest';
import { startApp, stopApp } from '../../test/startApp';

afterEach(stopApp);

describe('welcome header', () => {
  it('greets a holder of DASHBOARD_VIEW over the welcome picture', async () => {
    const { container } = await startApp({ path: '/', permissions: ['DASHBOARD_VIEW'] });
    const title = await screen.findByRole('heading', { level: 1 });
    expect(title).toHaveTextContent('Welcome, Asha Rao');
    expect(screen.getByText('Asha Rao', { selector: 'h1 span' })).toHaveClass('text-brand-600');
    expect(screen.getByText('Acme Pharma', { selector: 'main p' })).toBeInTheDocument();
    expect(container.querySelector('main header img')).toHaveAttribute('src', '/welcome-banner.png');
  });

  it('gives anyone else the plain header, without asking for figures', async () => {
    const { service, container } = await startApp({ path: '/', permissions: ['SALES_VIEW'] });
    expect(await screen.findByRole('heading', { level: 1, name: 'Welcome, Asha Rao' })).toBeInTheDocument();
    expect(container.querySelector('main header img')).toHaveAttribute('src', '/page-banner.png');
    expect(screen.queryByRole('link', { name: 'Dashboard' })).not.toBeInTheDocument();
    expect(service.received.map((request) => request.path)).toEqual(['/auth/refresh']);
  });
});
