import { compareUnits, toUnits, unitsToPlainText, type DecimalInput } from './money';

/**
 * Quantities and amounts the user types are judged exactly: read at a scale finer than any field
 * carries, so "0.0001" is above zero and 600.0005 stays 600.0005 in a sum.
 */
const EXACT_SCALE = 18;

/** The exact units of a typed or received decimal; null when blank or not a number. */
export const exactUnits = (value: DecimalInput): bigint | null => toUnits(value, EXACT_SCALE);

/** Units back to the shortest decimal text: 4000…0n is "4". */
export const exactText = (units: bigint): string => unitsToPlainText(units, EXACT_SCALE);

/** Thousandths at the exact scale: the slack an amount typed to the paisa may carry. */
export const ONE_THOUSANDTH = 10n ** BigInt(EXACT_SCALE - 3);

/** True when the value reads as a number above zero. */
export function isAboveZero(value: DecimalInput): boolean {
  const units = exactUnits(value);
  return units !== null && units > 0n;
}

/** a − b, exactly; a blank or unreadable value counts as 0. */
export function difference(a: DecimalInput, b: DecimalInput): bigint {
  return (exactUnits(a) ?? 0n) - (exactUnits(b) ?? 0n);
}

/** The smaller of two received decimals, as it was sent; a missing value loses to the other. */
export function smaller(a: DecimalInput, b: DecimalInput): string {
  const [left, right] = [exactUnits(a), exactUnits(b)];
  if (left === null) return right === null ? '' : String(b);
  if (right === null) return String(a);
  return compareUnits(left, right) <= 0 ? String(a) : String(b);
}

/** A received decimal (or null) as form text. */
export const asText = (value: DecimalInput): string => (value === null || value === undefined ? '' : String(value));

/** What the user typed, trimmed; null when blank. */
export function trimmedOrNull(text: string): string | null {
  const trimmed = text.trim();
  return trimmed === '' ? null : trimmed;
}
