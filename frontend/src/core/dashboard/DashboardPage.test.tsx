import { configure, screen, waitFor, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { afterEach, describe, expect, it } from 'vitest';
import { pathOf, type ReceivedRequest } from '../../test/loopbackService';
import { startApp, stopApp } from '../../test/startApp';
import type { Dashboard } from './api';

afterEach(stopApp);
configure({ asyncUtilTimeout: 3_000 });

const FIGURES: Dashboard = {
  asOf: '2027-01-15',
  sales: { today: '1180.00', todayCount: 2, month: '25000.00', monthCount: 14 },
  salesReturns: { month: '250.00' },
  purchases: { today: '0.00', month: '9000.50' },
  margin: { grossMargin: '4000.00', marginPct: '16.33', revenue: '24500.00', linesWithoutCost: 0 },
  receivables: { outstanding: '12000.00', overdue: '3000.00', overdueCount: 3 },
  payables: { outstanding: '8000.00', overdue: '0.00' },
  stock: { value: '150000.00' },
  alerts: { expired: 2, nearExpiry: 5, lowStock: 7, nearExpiryDays: 90 },
  salesTrend: [
    { date: '2027-01-14', sales: '0.00' },
    { date: '2027-01-15', sales: '1180.00' },
  ],
  branchPerformance: [
    { branchId: 'b1', name: 'Head office', sales: '20000.00', invoices: 10, purchases: '9000.50', receivables: '9000.00' },
  ],
  topProducts: [],
  topCustomers: [{ customerId: null, name: 'Walk-in customers', invoices: 4, sales: '2000.00' }],
};

const BRANCHES = [
  { id: 'b1', code: 'HO', name: 'Head office' },
  { id: 'b2', code: 'NSK', name: 'Nashik' },
];

function service(branches = BRANCHES, figures: (request: ReceivedRequest) => unknown = () => FIGURES) {
  return (request: ReceivedRequest) => {
    if (pathOf(request) === '/lookups') return { status: 200, body: { branches, warehouses: [] } };
    if (pathOf(request) === '/dashboard') return { status: 200, body: figures(request) };
    return undefined;
  };
}

describe('dashboard', () => {
  it('lays out the eight cards, the chart and the tables, and reloads for a chosen branch', async () => {
    const { service: loopback } = await startApp({
      path: '/',
      permissions: ['DASHBOARD_VIEW'],
      answer: service(BRANCHES, (request) =>
        request.query.branchId === 'b2' ? { ...FIGURES, margin: { ...FIGURES.margin, linesWithoutCost: 3 } } : FIGURES,
      ),
    });
    const today = await screen.findByRole('link', { name: /Sales today/ });
    expect(today).toHaveAttribute('href', '/sales/invoices');
    expect(today).toHaveTextContent('₹1,180.00');
    expect(today).toHaveTextContent('2 invoice(s)');
    expect(screen.getByText('14 invoice(s) · returns ₹250.00')).toBeInTheDocument();
    expect(screen.getByText('This month ₹9,000.50')).toBeInTheDocument();
    expect(screen.getByText('16.33% of ₹24,500.00 net sales')).toBeInTheDocument();
    expect(screen.getByText('Overdue ₹3,000.00 (3)')).toBeInTheDocument();
    expect(screen.getByRole('link', { name: /Stock alerts/ })).toHaveAttribute('href', '/inventory/expiry');
    expect(screen.getByText('2 expired · 5 near')).toHaveClass('text-brand-600');
    expect(screen.getByText('7 product(s) below reorder level · near = 90 days')).toBeInTheDocument();
    expect(screen.getByText(/· Figures as of 15\/01\/2027/)).toBeInTheDocument();

    const chart = screen.getByRole('img', { name: 'Daily sales for the last 14 days' });
    expect(chart.querySelectorAll('[data-point]')).toHaveLength(2);
    expect(chart.querySelectorAll('[data-guide]')).toHaveLength(4);
    expect(screen.getByText('No sales this month.')).toBeInTheDocument();
    const customers = screen.getByRole('heading', { name: 'Top customers (month)' }).closest('section')!;
    expect(within(customers).getByText('Walk-in customers')).toBeInTheDocument();

    await userEvent.selectOptions(screen.getByRole('combobox', { name: 'Branch' }), 'b2');
    expect(await screen.findByText('16.33% of ₹24,500.00 net sales · 3 line(s) without cost')).toBeInTheDocument();
    expect(loopback.received.some((request) => request.path === '/dashboard?branchId=b2')).toBe(true);
  });

  it('offers no branch choice to a tenant of one branch', async () => {
    await startApp({ path: '/', permissions: ['DASHBOARD_VIEW'], answer: service([BRANCHES[0]!]) });
    await screen.findByRole('link', { name: /Sales today/ });
    await waitFor(() => expect(screen.queryByRole('combobox', { name: 'Branch' })).not.toBeInTheDocument());
  });

  it('says so without a retry when the service refuses the figures', async () => {
    await startApp({
      path: '/',
      permissions: ['DASHBOARD_VIEW'],
      answer: (request) =>
        pathOf(request) === '/dashboard' ? { status: 403, body: { detail: 'Forbidden', code: 'FORBIDDEN' } } : service()(request),
    });
    expect(await screen.findByText('You do not have access to this page')).toBeInTheDocument();
    expect(screen.queryByRole('button', { name: 'Try again' })).not.toBeInTheDocument();
  });
});
