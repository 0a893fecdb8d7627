import { LayoutDashboard } from 'lucide-react';
import { DashboardPage } from '../../core/dashboard';
import type { Screen } from '../../core/routes';

export const dashboardScreens: readonly Screen[] = [
  {
    // Open to everyone: without DASHBOARD_VIEW the page shows only its welcome header.
    path: '',
    anyOf: [],
    page: DashboardPage,
    menu: { label: 'Dashboard', icon: LayoutDashboard, order: 10, anyOf: ['DASHBOARD_VIEW'] },
  },
];
