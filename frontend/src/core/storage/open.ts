import { DraftsMergeError, mergeDrafts } from './draftsMerge';
import { messageOf } from './errorText';
import { CARRY_KEY, DRAFTS_UNREADABLE_PREFIX, OFFLINE_DRAFTS_KEY, isProtectedKey } from './keys';
import { StorageError, guardedSetMessage, internals, resetStore } from './store';
import type { VaultBridge } from './vault';

/** 'restarting': the host is wiping web storage and restarting the program; render nothing. */
export type OpenOutcome = 'ready' | 'restarting';

export const WIPE_PENDING_PROBLEM =
  'Unencrypted copies left by an earlier Corvandel version could not be removed yet. Close Corvandel completely and open it again.';

/**
 * Opens protected storage for this page: loads the vault into memory, moves plain copies left in
 * local storage into it, restores preferences carried across the storage wipe and, once per
 * installation, asks the host to wipe web storage. Problems are collected, not thrown; a rejection
 * means open stopped early and the store holds what it had loaded so far.
 */
export async function openProtectedStorage(vault: VaultBridge | null, now: () => number = Date.now): Promise<OpenOutcome> {
  resetStore(vault);
  if (!vault) return 'ready';

  await loadEntries(vault, now);
  await migrateLocalCopies(vault, now);
  await carryBack(vault);
  return requestWipeIfDue(vault);
}

async function loadEntries(vault: VaultBridge, now: () => number): Promise<void> {
  let names: string[] = [];
  try {
    names = await vault.list();
  } catch (failure) {
    internals.addProblem(`Encrypted storage cannot be opened: ${messageOf(failure)}`);
  }
  for (const name of names) {
    try {
      const value = await vault.read(name);
      if (value !== null) internals.values.set(name, value);
    } catch (readFailure) {
      const keptName = await setAsideOrGuard(vault, name, now);
      internals.addProblem(
        `"${name}" could not be decrypted and was kept as "${keptName}" (${messageOf(readFailure)}). ` +
          'It can only be opened by the Windows account that saved it.',
      );
    }
  }
}

// Moving the entry aside frees its name for new values; when even that fails the entry stays
// where it is and nothing may overwrite it.
async function setAsideOrGuard(vault: VaultBridge, name: string, now: () => number): Promise<string> {
  try {
    return await vault.setAside(name, String(now()));
  } catch {
    internals.guard(name);
    return name;
  }
}

async function migrateLocalCopies(vault: VaultBridge, now: () => number): Promise<void> {
  const local = protectedLocalEntries();
  for (const [key, localText] of local) {
    try {
      // Never write over an entry that exists but could not be decrypted: it may be the only copy.
      if (internals.isGuarded(key)) throw new StorageError(guardedSetMessage(key));
      const value = key === OFFLINE_DRAFTS_KEY
        ? await mergedDraftsOrSetAside(vault, localText, now)
        : (internals.values.get(key) ?? localText);
      await writeVerified(vault, key, value, 'read-back did not match');
      internals.values.set(key, value);
      localStorage.removeItem(key);
    } catch (failure) {
      if (key === OFFLINE_DRAFTS_KEY) keepBothDraftCopiesInMemory(localText);
      internals.addProblem(
        `Could not move "${key}" to encrypted storage (${messageOf(failure)}). The existing copy was kept unchanged on this PC.`,
      );
    }
  }
}

function protectedLocalEntries(): Array<[string, string]> {
  const entries: Array<[string, string]> = [];
  for (let index = 0; index < localStorage.length; index += 1) {
    const key = localStorage.key(index);
    if (key === null || !isProtectedKey(key)) continue;
    const text = localStorage.getItem(key);
    if (text !== null) entries.push([key, text]);
  }
  return entries;
}

// The vault's value goes first so that on equal times the vault's record wins. A local text that
// cannot be merged is kept aside verbatim rather than dropped.
async function mergedDraftsOrSetAside(vault: VaultBridge, localText: string, now: () => number): Promise<string> {
  const vaultText = internals.values.get(OFFLINE_DRAFTS_KEY);
  try {
    return mergeDrafts(vaultText, localText);
  } catch (failure) {
    if (!(failure instanceof DraftsMergeError)) throw failure;
  }
  const asideKey = DRAFTS_UNREADABLE_PREFIX + String(now());
  await writeVerified(vault, asideKey, localText, 'verification of the set-aside copy failed');
  internals.values.set(asideKey, localText);
  return vaultText ?? '[]';
}

// Until the move succeeds, the page works on both copies; the local one stays on disk untouched.
function keepBothDraftCopiesInMemory(localText: string): void {
  const held = internals.values.get(OFFLINE_DRAFTS_KEY);
  if (held === undefined) {
    internals.values.set(OFFLINE_DRAFTS_KEY, localText);
    return;
  }
  try {
    internals.values.set(OFFLINE_DRAFTS_KEY, mergeDrafts(held, localText));
  } catch (failure) {
    if (!(failure instanceof DraftsMergeError)) throw failure;
  }
}

async function writeVerified(vault: VaultBridge, name: string, value: string, mismatch: string): Promise<void> {
  await vault.write(name, value);
  if ((await vault.read(name)) !== value) throw new StorageError(mismatch);
}

async function carryBack(vault: VaultBridge): Promise<void> {
  const carried = internals.values.get(CARRY_KEY);
  if (carried === undefined) return;
  const parsed: unknown = JSON.parse(carried);
  if (typeof parsed !== 'object' || parsed === null || Array.isArray(parsed)) {
    throw new StorageError(`${CARRY_KEY} is not a JSON object`);
  }
  for (const [key, value] of Object.entries(parsed)) {
    if (localStorage.getItem(key) === null) localStorage.setItem(key, String(value));
  }
  internals.values.delete(CARRY_KEY);
  try {
    await vault.delete(CARRY_KEY);
  } catch {
    // Harmless: a stale carry only restores keys that are missing, and the next open retries.
  }
}

async function requestWipeIfDue(vault: VaultBridge): Promise<OpenOutcome> {
  let status: string;
  try {
    status = await vault.wipeStatus();
  } catch {
    status = 'pending';
  }
  if (status === 'pending') {
    internals.addProblem(WIPE_PENDING_PROBLEM);
    return 'ready';
  }
  // Any problem means a protected value may still exist only in local storage: never wipe then.
  if (status !== 'none' || internals.problemCount > 0) return 'ready';

  const carry = JSON.stringify(Object.fromEntries(ordinaryLocalEntries()));
  await writeVerified(vault, CARRY_KEY, carry, 'could not save preferences before the storage wipe');
  await vault.wipeAndRestart();
  return 'restarting';
}

function ordinaryLocalEntries(): Array<[string, string]> {
  const entries: Array<[string, string]> = [];
  for (let index = 0; index < localStorage.length; index += 1) {
    const key = localStorage.key(index);
    if (key === null || isProtectedKey(key)) continue;
    const text = localStorage.getItem(key);
    if (text !== null) entries.push([key, text]);
  }
  return entries;
}
