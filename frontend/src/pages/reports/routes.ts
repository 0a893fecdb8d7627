import { ChartColumn } from 'lucide-react';
import type { Screen } from '../../core/routes';

// Still to be built: the menu item leads to "Page not found." until a page is given.
export const reportsScreens: readonly Screen[] = [
  {
    path: 'reports',
    anyOf: ['REPORT_VIEW'],
    page: null,
    menu: { label: 'Reports', icon: ChartColumn, section: 'Accounts', order: 70 },
  },
];
