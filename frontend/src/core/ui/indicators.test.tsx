import { render, screen } from '@testing-library/react';
import { describe, expect, it } from 'vitest';
import { ApiError } from '../api/apiError';
import { StatusBadge, statusTone } from './Badge';
import { ErrorState } from './ErrorState';
import { pageBanner } from './pageBanner';
import { PageHeader } from './PageHeader';
import { MemoryRouter } from 'react-router';

describe('ErrorState', () => {
  it.each([
    ['403 without retry', new ApiError('Forbidden', { status: 403 }), 'You do not have access to this page', false],
    ['500 with retry', new ApiError('Boom', { status: 500 }), 'Something went wrong', true],
  ])('%s', (_name, error, title, retry) => {
    render(<ErrorState error={error} onRetry={() => undefined} />);
    expect(screen.getByText(title)).toBeInTheDocument();
    expect(screen.queryByRole('button', { name: 'Try again' }) !== null).toBe(retry);
  });

  it('shows the reference and the text of a non-ApiError', () => {
    const { rerender } = render(<ErrorState error={new ApiError('Failed', { status: 500, reference: 'R-77' })} />);
    expect(screen.getByText('Reference: R-77')).toBeInTheDocument();
    expect(screen.queryByRole('button', { name: 'Try again' })).not.toBeInTheDocument();

    rerender(<ErrorState error={new TypeError('x is undefined')} />);
    expect(screen.getByText('TypeError: x is undefined')).toBeInTheDocument();
    expect(screen.queryByText(/Reference/)).not.toBeInTheDocument();
  });
});

describe('status badge', () => {
  it.each([
    ['POSTED', 'green'],
    ['COMPLETED', 'green'],
    ['QUARANTINED', 'red'],
    ['REVERSED', 'red'],
    ['PARTIALLY_PAID', 'amber'],
    ['IN_TRANSIT', 'amber'],
    ['INACTIVE', 'slate'],
    ['BLOCKED', 'slate'],
  ])('%s is %s', (status, tone) => {
    expect(statusTone(status)).toBe(tone);
  });

  it('shows the code with spaces for underscores', () => {
    render(<StatusBadge status="IN_TRANSIT" />);
    expect(screen.getByText('IN TRANSIT')).toBeInTheDocument();
  });
});

describe('page banner', () => {
  it.each([
    ['/products/new', '/banner-catalog.png'],
    ['/tax-profiles', '/banner-catalog.png'],
    ['/sales/invoices/12', '/banner-sales.png'],
    ['/offline-drafts', '/banner-sales.png'],
    ['/suppliers', '/banner-purchases.png'],
    ['/delivery/setup', '/banner-purchases.png'],
    ['/inventory/expiry', '/banner-inventory.png'],
    ['/settings/users', '/banner-accounts.png'],
    ['/notifications', '/banner-accounts.png'],
    ['/', '/page-banner.png'],
    ['/productsx', '/banner-catalog.png'],
  ])('%s shows %s', (path, picture) => {
    expect(pageBanner(path)).toBe(picture);
  });

  it('is the header picture unless the page gives its own', () => {
    const { container, rerender } = render(
      <MemoryRouter initialEntries={['/inventory/stock']}>
        <PageHeader title="Stock" description="Stock by batch" />
      </MemoryRouter>,
    );
    expect(screen.getByRole('heading', { name: 'Stock' })).toBeInTheDocument();
    expect(container.querySelector('img')).toHaveAttribute('src', '/banner-inventory.png');

    rerender(
      <MemoryRouter initialEntries={['/']}>
        <PageHeader title="Welcome" banner="/welcome-banner.png" />
      </MemoryRouter>,
    );
    expect(container.querySelector('img')).toHaveAttribute('src', '/welcome-banner.png');
  });
});
