import { maxUnits, MONEY_SCALE, QUANTITY_SCALE, sumUnits, thousandthsOf, unitsToPlainText } from '../../../core/money';
import type { EditorLine } from '../salesRequest';
import type { InvoiceLine } from '../types';

// Quantities go up to three decimals; adding in thousandths keeps 0.1 + 0.2 at 0.3.
const ONE = 1000n;

/**
 * Puts a scanned line on the bill. A line of the same product and pack that still leaves the
 * batch to the service absorbs it (a second scan is one more); a line with a chosen batch stays
 * as it is, so the scan starts a line of its own.
 */
export function addOrIncrement(lines: EditorLine[], line: EditorLine): { lines: EditorLine[]; index: number } {
  const index = lines.findIndex(
    (existing) => existing.productId === line.productId && existing.packingId === line.packingId && existing.batchId === '',
  );
  if (index === -1) return { lines: [...lines, line], index: lines.length };
  const merged = lines.map((existing, at) =>
    at === index ? { ...existing, quantity: unitsToPlainText(thousandthsOf(existing.quantity) + thousandthsOf(line.quantity), QUANTITY_SCALE) } : existing,
  );
  return { lines: merged, index };
}

/** The quantity moved by `delta`, never below one pack. */
export function stepQuantity(quantity: string, delta: number): string {
  const stepped = thousandthsOf(quantity) + thousandthsOf(delta);
  return unitsToPlainText(maxUnits(ONE, stepped), QUANTITY_SCALE);
}

/** The line the line keys act on: the selected one, or the last when none is selected. */
export function targetLine(selected: number, count: number): number {
  if (count === 0) return -1;
  return selected === -1 ? count - 1 : Math.min(selected, count - 1);
}

/** Up and Down move the selection within the lines. */
export function movedSelection(selected: number, count: number, delta: number): number {
  const from = targetLine(selected, count);
  if (from === -1) return -1;
  return Math.min(count - 1, Math.max(0, from + delta));
}

/** After a removal the selection stays in range; "none" stays "none". */
export function selectionAfterRemoval(selected: number, remaining: number): number {
  return selected === -1 ? -1 : Math.min(selected, remaining - 1);
}

/**
 * The amount of a bill line in the priced answer: the service may spread one line over several
 * batches, so every answer line of that product and pack counts. In paise; null when none is
 * priced yet.
 */
export function lineAmount(priced: readonly InvoiceLine[], line: Pick<EditorLine, 'productId' | 'packingId'>): bigint | null {
  const matching = priced.filter(
    (item) => item.productId === line.productId && (item.packingId ?? '') === line.packingId,
  );
  if (matching.length === 0) return null;
  return sumUnits(matching.map((item) => item.lineTotal), MONEY_SCALE);
}
