import { useCallback, useState } from 'react';
import { SIDEBAR_COLLAPSED_KEY } from '../storage/keys';

/** Below this width a first-time user starts with the narrow sidebar. */
export const WIDE_WINDOW_PX = 1280;

/**
 * The sidebar's first state: the user's last choice when there is one ("1" collapsed, anything
 * else expanded), otherwise collapsed on windows narrower than 1280 px.
 */
export function initialCollapsed(stored: string | null, windowWidth: number): boolean {
  if (stored !== null) return stored === '1';
  return windowWidth < WIDE_WINDOW_PX;
}

function readStored(): string | null {
  try {
    return localStorage.getItem(SIDEBAR_COLLAPSED_KEY);
  } catch {
    return null;
  }
}

/** The collapse state, kept across restarts once the user has toggled it. */
export function useSidebarCollapsed(): [boolean, () => void] {
  const [collapsed, setCollapsed] = useState(() => initialCollapsed(readStored(), window.innerWidth));
  const toggle = useCallback(() => {
    const next = !collapsed;
    try {
      localStorage.setItem(SIDEBAR_COLLAPSED_KEY, next ? '1' : '0');
    } catch {
      // A preference that cannot be saved still applies for this run.
    }
    setCollapsed(next);
  }, [collapsed]);
  return [collapsed, toggle];
}
