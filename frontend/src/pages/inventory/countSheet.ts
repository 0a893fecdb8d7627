import { exactText, exactUnits } from '../../core/money';
import type { CountItem } from './types';

/** What the user typed per batch and has not saved yet. */
export type CountDrafts = Readonly<Record<string, string>>;

/** The field's text: the unsaved entry, else the saved count, else blank. */
export function shownCount(item: CountItem, drafts: CountDrafts): string {
  const draft = drafts[item.batchId];
  if (draft !== undefined) return draft;
  return item.countedQuantity === null ? '' : String(item.countedQuantity);
}

/** Entries to send: the fields whose trimmed text is not blank, as typed. */
export function unsavedEntries(drafts: CountDrafts): Array<{ batchId: string; countedQuantity: string }> {
  return Object.entries(drafts)
    .filter(([, text]) => text.trim() !== '')
    .map(([batchId, text]) => ({ batchId, countedQuantity: text.trim() }));
}

/** Counted − system as exact text, from the unsaved entry else the saved count; null when there is none. */
export function countDifference(item: CountItem, drafts: CountDrafts): string | null {
  const draft = drafts[item.batchId]?.trim();
  const entry = draft !== undefined && draft !== '' ? draft : item.countedQuantity;
  if (entry === null || entry === undefined || String(entry).trim() === '') return null;
  const counted = exactUnits(entry);
  const system = exactUnits(item.systemQuantity);
  if (counted === null || system === null) return null;
  return exactText(counted - system);
}
