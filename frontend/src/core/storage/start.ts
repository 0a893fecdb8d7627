import { isDesktopHost } from '../host/detect';
import { fullTextOf } from './errorText';
import { openProtectedStorage, type OpenOutcome } from './open';
import { internals } from './store';
import { createHostVault, type VaultBridge } from './vault';

/**
 * Application entry for protected storage: run this and await it before rendering anything.
 * Never rejects: a failed open becomes a problem and the page renders with what was loaded.
 * Resolves 'restarting' when the host is about to restart the program; then render nothing.
 */
export async function startProtectedStorage(
  vault: VaultBridge | null = isDesktopHost() ? createHostVault() : null,
): Promise<OpenOutcome> {
  try {
    return await openProtectedStorage(vault);
  } catch (failure) {
    internals.addProblem(`Encrypted storage failed to start: ${fullTextOf(failure)}`);
    return 'ready';
  }
}
