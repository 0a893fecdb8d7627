import { FileSpreadsheet } from 'lucide-react';
import type { Screen } from '../../core/routes';

export const gstScreens: readonly Screen[] = [
  {
    path: 'gst/returns',
    anyOf: ['GST_VIEW'],
    page: { load: () => import('./GstPages').then((module) => module.GstReturnsPage) },
    menu: { label: 'GST returns', icon: FileSpreadsheet, section: 'Accounts', order: 60 },
  },
];
