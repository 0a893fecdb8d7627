import { MONEY_SCALE, multiply, QUANTITY_SCALE, toUnits, unitsToNumber } from '../../core/money';
import type { DraftLine } from '../../offline';

export const CHOOSE_WAREHOUSE = 'Choose a warehouse.';
export const ADD_PRODUCT = 'Add at least one product.';
export const QUANTITY_ABOVE_ZERO = 'Every quantity must be more than zero.';

// Prices are kept to four decimals, as the service keeps them.
const PRICE_SCALE = 4;
const isAboveZero = (text: string) => (toUnits(text, QUANTITY_SCALE) ?? 0n) > 0n;

/** The first reason the draft cannot be saved yet, or null. */
export function draftProblem(warehouseId: string, lines: readonly DraftLine[]): string | null {
  if (warehouseId === '') return CHOOSE_WAREHOUSE;
  if (lines.length === 0) return ADD_PRODUCT;
  if (lines.some((line) => !isAboveZero(line.quantity))) return QUANTITY_ABOVE_ZERO;
  return null;
}

/**
 * MRP × quantity over the lines, added in whole paise; a missing MRP or a quantity that is not a
 * number adds nothing.
 */
export function cachedMrpTotal(lines: readonly DraftLine[]): number {
  let paise = 0n;
  for (const line of lines) {
    const quantity = toUnits(line.quantity, QUANTITY_SCALE);
    const mrp = toUnits(line.mrp, PRICE_SCALE);
    if (mrp === null || quantity === null) continue;
    paise += multiply(mrp, PRICE_SCALE, quantity, QUANTITY_SCALE, MONEY_SCALE);
  }
  return unitsToNumber(paise, MONEY_SCALE);
}

/** Adds the product unless the draft already has it; the clerk changes the quantity instead. */
export function withProduct(lines: readonly DraftLine[], line: DraftLine): DraftLine[] {
  return lines.some((existing) => existing.productId === line.productId) ? [...lines] : [...lines, line];
}
