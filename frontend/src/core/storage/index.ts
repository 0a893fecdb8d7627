// Protected storage: the device's key-value store for values that must not lie on disk in plain
// text. Encrypted in the host's vault inside the desktop host, browser local storage otherwise.
import { flush, get, keys, remove, set, storageStatus } from './store';

export { get, keys, set, remove, flush, storageStatus, StorageError, type StorageStatus } from './store';
export { startProtectedStorage } from './start';
export { openProtectedStorage, WIPE_PENDING_PROBLEM, type OpenOutcome } from './open';
export { mergeDrafts, DraftsMergeError } from './draftsMerge';
export { createHostVault, type VaultBridge, type WipeStatus } from './vault';
export * from './keys';

/** The same operations as one object, for callers that prefer `protectedStorage.get(...)`. */
export const protectedStorage = { get, keys, set, remove, flush, status: storageStatus };
