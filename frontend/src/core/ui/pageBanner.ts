// The first rule whose prefix the path starts with wins. Prefixes compare as text, so
// "/salesman" would count as "/sales"; that is the intended, simple rule.
const BANNER_RULES: ReadonlyArray<readonly [readonly string[], string]> = [
  [['/products', '/manufacturers', '/price-lists', '/tax-profiles'], '/banner-catalog.png'],
  [['/billing', '/sales', '/offline-drafts', '/customers'], '/banner-sales.png'],
  [['/purchases', '/suppliers', '/delivery'], '/banner-purchases.png'],
  [['/inventory'], '/banner-inventory.png'],
  [['/accounting', '/gst', '/reports', '/settings', '/notifications'], '/banner-accounts.png'],
];

export const DEFAULT_PAGE_BANNER = '/page-banner.png';

/** The picture behind a page's header, chosen by the current path. */
export function pageBanner(path: string): string {
  for (const [prefixes, picture] of BANNER_RULES) {
    if (prefixes.some((prefix) => path.startsWith(prefix))) return picture;
  }
  return DEFAULT_PAGE_BANNER;
}
