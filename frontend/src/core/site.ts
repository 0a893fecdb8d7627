/**
 * The maker's public web site, which holds the legal pages linked from registration. An origin
 * (optionally with a path prefix), never ending in "/". Fixed at build time from VITE_SITE_URL.
 */
const DEFAULT_SITE_URL = 'https://www.nostrafin.com';

function resolveSiteUrl(configured: string | undefined): string {
  const value = configured?.trim().replace(/\/+$/, '');
  return value ? value : DEFAULT_SITE_URL;
}

export const siteUrl: string = resolveSiteUrl(import.meta.env.VITE_SITE_URL);

/** A page of the maker's site, e.g. `sitePage('/terms.html')`. */
export function sitePage(path: string): string {
  return `${siteUrl}${path.startsWith('/') ? path : `/${path}`}`;
}
