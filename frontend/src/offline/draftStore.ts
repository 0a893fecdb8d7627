import { DRAFTS_UNREADABLE_PREFIX, OFFLINE_DRAFTS_KEY } from '../core/storage/keys';
import * as protectedStorage from '../core/storage/store';
import { isEditable } from './draftLabel';
import type { DraftFields, OfflineDraft } from './types';

export const ALREADY_SENT_MESSAGE = 'This draft has already been sent to the server; review it there.';

export type SaveResult = { ok: true; draft: OfflineDraft } | { ok: false; message: string };

type Listener = () => void;

// Parsed-text memo: views re-read on every notification, and the list is parsed only when the
// stored text has changed since the last read.
let parsedText: string | null = null;
let parsedDrafts: readonly OfflineDraft[] = [];
const listeners = new Set<Listener>();
let watchingOtherWindows = false;

const EMPTY: readonly OfflineDraft[] = Object.freeze([]);

/** Every draft on the device, of every tenant and user, in first-saved order. */
export function readAllDrafts(): readonly OfflineDraft[] {
  const text = protectedStorage.get(OFFLINE_DRAFTS_KEY);
  if (text === null) return EMPTY;
  if (text === parsedText) return parsedDrafts;
  const drafts = parseDrafts(text);
  parsedText = text;
  parsedDrafts = drafts ?? EMPTY;
  if (drafts === null) setAsideUnreadable(text);
  return parsedDrafts;
}

function parseDrafts(text: string): OfflineDraft[] | null {
  let value: unknown;
  try {
    value = JSON.parse(text);
  } catch {
    return null;
  }
  if (!Array.isArray(value)) return null;
  const readable = value.every(
    (entry: unknown) =>
      typeof entry === 'object' && entry !== null && !Array.isArray(entry) && typeof (entry as { id?: unknown }).id === 'string',
  );
  return readable ? (value as OfflineDraft[]) : null;
}

// The unreadable text is copied first; the main key goes only once the copy is stored and only if
// nothing has been saved over it meanwhile, so a failed copy never costs the original.
function setAsideUnreadable(text: string): void {
  protectedStorage
    .set(`${DRAFTS_UNREADABLE_PREFIX}${Date.now()}`, text)
    .then(() => (protectedStorage.get(OFFLINE_DRAFTS_KEY) === text ? protectedStorage.remove(OFFLINE_DRAFTS_KEY) : undefined))
    .catch(() => undefined);
}

function writeAll(drafts: OfflineDraft[]): void {
  const text = JSON.stringify(drafts);
  parsedText = text;
  parsedDrafts = drafts;
  // A failed write does not stop the page: the next flush reports it.
  protectedStorage.set(OFFLINE_DRAFTS_KEY, text).catch(() => undefined);
  notify();
}

function notify(): void {
  for (const listener of [...listeners]) listener();
}

/** The drafts of one tenant and user, in first-saved order. */
export function listDrafts(tenantCode: string, userId: string): OfflineDraft[] {
  return readAllDrafts().filter((draft) => draft.tenantCode === tenantCode && String(draft.userId) === userId);
}

export function getDraft(id: string): OfflineDraft | undefined {
  return readAllDrafts().find((draft) => draft.id === id);
}

/** Creates or updates a draft; a draft already on its way to the server is refused. */
export function saveDraft(fields: DraftFields, now = new Date()): SaveResult {
  const stamp = now.toISOString();
  const drafts = [...readAllDrafts()];
  const { id, ...values } = fields;
  const index = id === undefined ? -1 : drafts.findIndex((draft) => draft.id === id);
  const existing = drafts[index];
  if (existing) {
    if (!isEditable(existing)) return { ok: false, message: ALREADY_SENT_MESSAGE };
    const updated = withoutUndefined({ ...existing, ...values, updatedAt: stamp, status: 'PENDING', lastError: undefined });
    drafts[index] = updated;
    writeAll(drafts);
    return { ok: true, draft: updated };
  }
  const created: OfflineDraft = {
    ...values,
    id: crypto.randomUUID(),
    createdAt: stamp,
    updatedAt: stamp,
    status: 'PENDING',
    sent: false,
  };
  writeAll([...drafts, created]);
  return { ok: true, draft: created };
}

/** Merges `fields` into the draft; a field given as undefined is removed. No draft: nothing. */
export function patchDraft(id: string, fields: Partial<{ [Field in keyof OfflineDraft]: OfflineDraft[Field] | undefined }>): void {
  const drafts = [...readAllDrafts()];
  const index = drafts.findIndex((draft) => draft.id === id);
  const existing = drafts[index];
  if (!existing) return;
  drafts[index] = withoutUndefined({ ...existing, ...fields });
  writeAll(drafts);
}

export function removeDraft(id: string): void {
  const drafts = readAllDrafts();
  if (!drafts.some((draft) => draft.id === id)) return;
  writeAll(drafts.filter((draft) => draft.id !== id));
}

/** Completes when every queued storage write has finished; fails with the first write error. */
export function flushDrafts(): Promise<void> {
  return protectedStorage.flush();
}

/** Calls `listener` after every write, and when another window changes the drafts. */
export function subscribeDrafts(listener: Listener): () => void {
  listeners.add(listener);
  watchOtherWindows();
  return () => {
    listeners.delete(listener);
  };
}

// Another window of this client writes plain local storage (browser mode); its storage event is
// the only news of that change here.
function watchOtherWindows(): void {
  if (watchingOtherWindows || typeof window === 'undefined') return;
  watchingOtherWindows = true;
  window.addEventListener('storage', (event) => {
    if (event.key === null || event.key === OFFLINE_DRAFTS_KEY) notify();
  });
}

function withoutUndefined<Record extends object>(record: Record): OfflineDraft {
  return Object.fromEntries(Object.entries(record).filter(([, value]) => value !== undefined)) as unknown as OfflineDraft;
}
