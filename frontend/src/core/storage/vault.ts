import type { WipeStatus } from '../host/bridge';

export type { WipeStatus };

/**
 * The page-side view of the host's vault and wipe commands. Every failure is a rejection with the
 * host's message text.
 */
export interface VaultBridge {
  read(name: string): Promise<string | null>;
  write(name: string, value: string): Promise<void>;
  delete(name: string): Promise<void>;
  /** Resolves with the entry's new name. */
  setAside(name: string, suffix: string): Promise<string>;
  list(): Promise<string[]>;
  wipeStatus(): Promise<WipeStatus>;
  /** Records the wipe request and restarts the program; on success the page does not go on. */
  wipeAndRestart(): Promise<void>;
}

// The bridge module is only fetched once a command actually runs, so the browser build never
// loads it.
const loadBridge = () => import('../host/bridge');

export function createHostVault(): VaultBridge {
  return {
    read: async (name) => (await loadBridge()).vaultRead(name),
    write: async (name, value) => (await loadBridge()).vaultWrite(name, value),
    delete: async (name) => (await loadBridge()).vaultDelete(name),
    setAside: async (name, suffix) => (await loadBridge()).vaultSetAside(name, suffix),
    list: async () => (await loadBridge()).vaultList(),
    wipeStatus: async () => (await loadBridge()).webStorageWipeStatus(),
    wipeAndRestart: async () => {
      const bridge = await loadBridge();
      await bridge.webStorageWipeRequest();
      await bridge.processRestart();
    },
  };
}
