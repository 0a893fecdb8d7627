/**
 * Where the Service API lives: an origin (optionally with a path prefix), never ending in "/".
 * Empty means the page's own origin, as in the browser build that the service itself serves.
 * Fixed at build time from VITE_SERVICE_BASE_URL (see vite.config.ts for the defaults).
 */
export const serviceBaseUrl: string = import.meta.env.VITE_SERVICE_BASE_URL;
