/** Raised when either text is not a JSON array of records. */
export class DraftsMergeError extends Error {
  override name = 'DraftsMergeError';
}

type DraftRecord = Record<string, unknown>;

/**
 * Merges two JSON texts of offline draft records by `id`: the later `updatedAt` (compared as text)
 * wins, a tie keeps the record seen first, and records stay in the order their ids first appear.
 * Absent or empty texts count as empty arrays.
 */
export function mergeDrafts(first: string | null | undefined, second: string | null | undefined): string {
  const kept = new Map<string, DraftRecord>();
  for (const record of [...parseRecords(first), ...parseRecords(second)]) {
    const id = idOf(record);
    const current = kept.get(id);
    if (current === undefined || updatedAtOf(record) > updatedAtOf(current)) {
      // Map keeps the first insertion position on overwrite, which is the order we want.
      kept.set(id, record);
    }
  }
  return JSON.stringify([...kept.values()]);
}

function parseRecords(text: string | null | undefined): DraftRecord[] {
  if (text === null || text === undefined || text === '') return [];
  let value: unknown;
  try {
    value = JSON.parse(text);
  } catch (failure) {
    throw new DraftsMergeError(`drafts are not JSON (${failure instanceof Error ? failure.message : String(failure)})`);
  }
  if (!Array.isArray(value) || !value.every(isRecord)) {
    throw new DraftsMergeError('drafts are not a JSON array of records with ids');
  }
  return value;
}

// A record without an id could not be told apart from others and would silently merge with them.
function isRecord(value: unknown): value is DraftRecord {
  if (typeof value !== 'object' || value === null || Array.isArray(value)) return false;
  const id = (value as DraftRecord).id;
  return typeof id === 'string' || typeof id === 'number';
}

// Ids are compared as text, so 7 and "7" are the same draft.
function idOf(record: DraftRecord): string {
  return String(record.id);
}

function updatedAtOf(record: DraftRecord): string {
  const value = record.updatedAt;
  return value === undefined || value === null ? '' : String(value);
}
