import type { DraftLine } from '../../offline';

export const CHOOSE_WAREHOUSE = 'Choose a warehouse.';
export const ADD_PRODUCT = 'Add at least one product.';
export const QUANTITY_ABOVE_ZERO = 'Every quantity must be more than zero.';

const numberOf = (text: string): number => (text.trim() === '' ? NaN : Number(text));

/** The first reason the draft cannot be saved yet, or null. */
export function draftProblem(warehouseId: string, lines: readonly DraftLine[]): string | null {
  if (warehouseId === '') return CHOOSE_WAREHOUSE;
  if (lines.length === 0) return ADD_PRODUCT;
  if (lines.some((line) => !(numberOf(line.quantity) > 0))) return QUANTITY_ABOVE_ZERO;
  return null;
}

/**
 * MRP × quantity over the lines, added in whole paise; a missing MRP or a quantity that is not a
 * number adds nothing.
 */
export function cachedMrpTotal(lines: readonly DraftLine[]): number {
  let paise = 0;
  for (const line of lines) {
    const quantity = numberOf(line.quantity);
    if (typeof line.mrp !== 'number' || !Number.isFinite(line.mrp) || !Number.isFinite(quantity)) continue;
    paise += Math.round(line.mrp * 100 * quantity);
  }
  return paise / 100;
}

/** Adds the product unless the draft already has it; the clerk changes the quantity instead. */
export function withProduct(lines: readonly DraftLine[], line: DraftLine): DraftLine[] {
  return lines.some((existing) => existing.productId === line.productId) ? [...lines] : [...lines, line];
}
