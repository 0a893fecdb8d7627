// Kept free of imports of ./bridge: callers load the bridge lazily, on the first command.

/**
 * True when the page runs inside the desktop host, i.e. the host's bridge object is present.
 *
 * Presence alone decides, whatever the object looks like: a broken bridge must show up as failing
 * vault commands, not quietly send the page back to plain browser storage.
 */
export function isDesktopHost(): boolean {
  return typeof window !== 'undefined' && window.__CORVANDEL_HOST__ != null;
}
