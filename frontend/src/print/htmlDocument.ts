import { escapeHtml } from './escape';

/** A complete, self-contained document: the print frame has nothing else to load. */
export function htmlDocument(title: string, style: string, body: string): string {
  return (
    '<!DOCTYPE html><html lang="en"><head><meta charset="utf-8">' +
    `<title>${escapeHtml(title)}</title><style>${style}</style></head>` +
    `<body>${body}</body></html>`
  );
}
