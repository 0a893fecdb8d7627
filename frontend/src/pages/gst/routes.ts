import { FileSpreadsheet } from 'lucide-react';
import type { Screen } from '../../core/routes';

// Still to be built: the menu item leads to "Page not found." until a page is given.
export const gstScreens: readonly Screen[] = [
  {
    path: 'gst/returns',
    anyOf: ['GST_VIEW'],
    page: null,
    menu: { label: 'GST returns', icon: FileSpreadsheet, section: 'Accounts', order: 60 },
  },
];
