import { CloudOff } from 'lucide-react';
import type { Screen } from '../../core/routes';
import { OfflineDraftsPage } from './OfflineDraftsPage';

// In the entry module: the offline frame shows this page when no service can be reached.
export const offlineScreens: readonly Screen[] = [
  {
    path: 'offline-drafts',
    anyOf: ['SALES_CREATE'],
    page: OfflineDraftsPage,
    menu: { label: 'Offline drafts', icon: CloudOff, section: 'Sales', order: 30 },
  },
];
