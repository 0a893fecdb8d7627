// Page side of the desktop host's command bridge. Load lazily (`await import('./bridge')`) and
// only after isDesktopHost() said yes.
//
// Every failure here is a rejection with a plain string, the same shape the host itself uses, so
// callers handle one kind of error whether it came from the host or from this module.

export type HostArgs = Readonly<Record<string, unknown>>;

export type WipeStatus = 'none' | 'pending' | 'done';

const WIPE_STATUSES: readonly unknown[] = ['none', 'pending', 'done'] satisfies WipeStatus[];

export const HOST_UNAVAILABLE = 'the desktop host bridge is not available';

/**
 * Runs a host command. Resolves with its result as the host sent it (the type parameter is the
 * caller's word, not a check); rejects with the host's error text.
 */
export async function invokeHost<T = unknown>(
  name: string,
  args: HostArgs = {},
  onEvent?: (event: unknown) => void,
): Promise<T> {
  const host = window.__CORVANDEL_HOST__;
  if (typeof host?.invoke !== 'function') {
    throw HOST_UNAVAILABLE;
  }
  try {
    return (await (onEvent ? host.invoke(name, args, onEvent) : host.invoke(name, args))) as T;
  } catch (reason) {
    throw messageOf(reason);
  }
}

/** The stored text, or null when no entry of that name exists. */
export async function vaultRead(name: string): Promise<string | null> {
  const value = await invokeHost('vault_read', { name });
  if (value === null || value === undefined) return null;
  if (typeof value === 'string') return value;
  throw unexpectedResult('vault_read', value);
}

/** Stores `value` under `name`, replacing an existing entry. */
export async function vaultWrite(name: string, value: string): Promise<void> {
  await invokeHost('vault_write', { name, value });
}

/** Removes the entry; succeeds also when there was none. */
export async function vaultDelete(name: string): Promise<void> {
  await invokeHost('vault_delete', { name });
}

/** Moves an unreadable entry out of the way; resolves with the entry's new name. */
export async function vaultSetAside(name: string, suffix: string): Promise<string> {
  const value = await invokeHost('vault_set_aside', { name, suffix });
  if (typeof value === 'string') return value;
  throw unexpectedResult('vault_set_aside', value);
}

/** The names of all entries, sorted. */
export async function vaultList(): Promise<string[]> {
  const value = await invokeHost('vault_list');
  if (Array.isArray(value) && value.every((item) => typeof item === 'string')) {
    return value as string[];
  }
  throw unexpectedResult('vault_list', value);
}

export async function webStorageWipeStatus(): Promise<WipeStatus> {
  const value = await invokeHost('web_storage_wipe_status');
  if (WIPE_STATUSES.includes(value)) return value as WipeStatus;
  throw unexpectedResult('web_storage_wipe_status', value);
}

/** Asks the host to wipe the webview's storage at the next start. Does not restart by itself. */
export async function webStorageWipeRequest(): Promise<void> {
  await invokeHost('web_storage_wipe_request');
}

/** Ends the program and starts it anew; on success the page does not continue. */
export async function processRestart(): Promise<void> {
  await invokeHost('process_restart');
}

function messageOf(reason: unknown): string {
  if (typeof reason === 'string') return reason;
  try {
    return String(reason);
  } catch {
    // An object with no usable toString (for example one made by Object.create(null)).
    return Object.prototype.toString.call(reason);
  }
}

function unexpectedResult(command: string, value: unknown): string {
  return `${command}: unexpected result of type ${kindOf(value)}`;
}

function kindOf(value: unknown): string {
  if (value === null) return 'null';
  if (Array.isArray(value)) return 'array';
  return typeof value;
}
