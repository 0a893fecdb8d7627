import { ChartColumn } from 'lucide-react';
import type { Screen } from '../../core/routes';

export const reportsScreens: readonly Screen[] = [
  {
    path: 'reports',
    anyOf: ['REPORT_VIEW'],
    page: { load: () => import('./ReportsPage').then((module) => module.ReportsPage) },
    menu: { label: 'Reports', icon: ChartColumn, section: 'Accounts', order: 70 },
  },
];
