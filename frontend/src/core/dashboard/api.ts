import { useQuery } from '@tanstack/react-query';
import type { ApiError } from '../api/apiError';
import { api } from '../api/client';

export const DASHBOARD_PATH = '/dashboard';
/** The page reads its figures again every two minutes while it is open. */
export const DASHBOARD_REFRESH_MS = 120_000;

export interface TrendPoint {
  date: string;
  sales: string;
}

export interface Dashboard {
  asOf: string;
  sales: { today: string; todayCount: number; month: string; monthCount: number };
  salesReturns: { month: string };
  purchases: { today: string; month: string };
  margin: { grossMargin: string; marginPct: string | number; revenue: string; linesWithoutCost: number };
  receivables: { outstanding: string; overdue: string; overdueCount: number };
  payables: { outstanding: string; overdue: string };
  stock: { value: string };
  alerts: { expired: number; nearExpiry: number; lowStock: number; nearExpiryDays: number };
  salesTrend: TrendPoint[];
  branchPerformance: Array<{
    branchId: string;
    name: string;
    sales: string;
    invoices: number;
    purchases: string;
    receivables: string;
  }>;
  topProducts: Array<{ productId: string; name: string; quantity: string; sales: string; margin: string }>;
  topCustomers: Array<{ customerId: string | null; name: string; invoices: number; sales: string }>;
}

/** Key: the path and the chosen branch ('' for all the user's branches). */
export const dashboardKey = (branchId: string) => [DASHBOARD_PATH, branchId] as const;

export function useDashboard(branchId: string, enabled: boolean) {
  return useQuery<Dashboard, ApiError>({
    queryKey: dashboardKey(branchId),
    queryFn: async ({ signal }) => {
      const params = branchId === '' ? {} : { branchId };
      return (await api.get<Dashboard>(DASHBOARD_PATH, { params, signal })).data;
    },
    enabled,
    refetchInterval: DASHBOARD_REFRESH_MS,
  });
}
