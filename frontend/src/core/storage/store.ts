import type { VaultBridge } from './vault';
import { WriteQueue } from './writeQueue';

/** What the offline drafts page shows about the device store. */
export interface StorageStatus {
  /** True when values live in the host's encrypted vault rather than browser storage. */
  readonly encrypted: boolean;
  /** Everything that went wrong, in the order it arose. */
  readonly problems: readonly string[];
}

/** Failure of a protected-storage operation; `message` is the text to show. */
export class StorageError extends Error {
  override name = 'StorageError';
}

// Page-lifetime state. `open` fills it once; afterwards only set/remove change the value map.
interface StoreState {
  vault: VaultBridge | null;
  values: Map<string, string>;
  guarded: Set<string>;
  queue: WriteQueue;
  encrypted: boolean;
  problems: string[];
}

const state: StoreState = {
  vault: null,
  values: new Map(),
  guarded: new Set(),
  queue: new WriteQueue(),
  encrypted: false,
  problems: [],
};

/** Starts the store afresh on `vault` (none: browser local storage). Used by open only. */
export function resetStore(vault: VaultBridge | null): void {
  state.vault = vault;
  state.values = new Map();
  state.guarded = new Set();
  state.queue = new WriteQueue();
  state.encrypted = vault !== null;
  state.problems = [];
}

/** Direct access for open, which runs before anything else uses the store. */
export const internals = {
  get values(): Map<string, string> {
    return state.values;
  },
  guard(key: string): void {
    state.guarded.add(key);
  },
  isGuarded(key: string): boolean {
    return state.guarded.has(key);
  },
  addProblem(text: string): void {
    state.problems.push(text);
  },
  get problemCount(): number {
    return state.problems.length;
  },
};

export function guardedSetMessage(key: string): string {
  return `"${key}" holds data that could not be decrypted; it is protected from being overwritten.`;
}

/** The stored text, or null; answers at once, including values whose write is still queued. */
export function get(key: string): string | null {
  if (!state.vault) return localStorage.getItem(key);
  return state.values.get(key) ?? null;
}

/** Every stored key that begins with `prefix`. */
export function keys(prefix = ''): string[] {
  const all = state.vault ? [...state.values.keys()] : localStorageKeys();
  return all.filter((key) => key.startsWith(prefix));
}

/**
 * Stores `value`. `get` sees it at once; the promise settles when the vault write has finished
 * (browser mode: at once).
 */
export function set(key: string, value: string): Promise<void> {
  const vault = state.vault;
  if (!vault) return attempt(() => localStorage.setItem(key, value));
  if (state.guarded.has(key)) return Promise.reject(new StorageError(guardedSetMessage(key)));
  state.values.set(key, value);
  return state.queue.run(() => hostCall(() => vault.write(key, value)));
}

/** Removes `key`, with the same timing as `set`. */
export function remove(key: string): Promise<void> {
  const vault = state.vault;
  if (!vault) return attempt(() => localStorage.removeItem(key));
  if (state.guarded.has(key)) return Promise.reject(new StorageError(`"${key}" is protected`));
  state.values.delete(key);
  return state.queue.run(() => hostCall(() => vault.delete(key)));
}

/**
 * Settles once every write and delete queued so far has finished; rejects with the first failure
 * since the previous flush (and then forgets it).
 */
export function flush(): Promise<void> {
  return state.queue.flush();
}

export function storageStatus(): StorageStatus {
  return { encrypted: state.encrypted, problems: [...state.problems] };
}

function localStorageKeys(): string[] {
  const result: string[] = [];
  for (let index = 0; index < localStorage.length; index += 1) {
    const key = localStorage.key(index);
    if (key !== null) result.push(key);
  }
  return result;
}

async function attempt(action: () => void): Promise<void> {
  action();
}

// The host rejects with bare texts; callers get an Error whose message is that text.
async function hostCall(call: () => Promise<void>): Promise<void> {
  try {
    await call();
  } catch (failure) {
    throw failure instanceof Error ? failure : new StorageError(String(failure));
  }
}
