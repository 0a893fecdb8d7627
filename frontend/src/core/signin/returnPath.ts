/**
 * Where sign-in returns to: the path the session guard passed as `from` (a path text or a location
 * object), or `/`. Only in-app paths count; anything else, or the sign-in pages themselves, is `/`.
 */
export function returnPath(state: unknown): string {
  const from = state && typeof state === 'object' ? (state as { from?: unknown }).from : undefined;
  const path = typeof from === 'string' ? from : locationText(from);
  if (!path || !path.startsWith('/') || path.startsWith('//')) return '/';
  const pathname = path.split(/[?#]/, 1)[0];
  return pathname === '/login' || pathname === '/register' ? '/' : path;
}

function locationText(from: unknown): string | undefined {
  if (!from || typeof from !== 'object') return undefined;
  const { pathname, search, hash } = from as { pathname?: unknown; search?: unknown; hash?: unknown };
  if (typeof pathname !== 'string') return undefined;
  return pathname + (typeof search === 'string' ? search : '') + (typeof hash === 'string' ? hash : '');
}
