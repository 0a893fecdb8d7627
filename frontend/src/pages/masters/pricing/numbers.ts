import type { NumericValue } from '../../../core/format';

/** A decimal as a plain number, trailing zeros dropped: "12.000" reads 12. */
export function plainNumber(value: NumericValue): string {
  if (value === null || value === undefined || String(value).trim() === '') return '';
  const number = Number(value);
  return Number.isFinite(number) ? String(number) : String(value);
}

/** An adjustment with its sign always shown: +0, +2.5, -5.5. */
export function signedAdjustment(value: NumericValue): string {
  const text = plainNumber(value);
  return Number(value) >= 0 ? `+${text}` : text;
}

/** A percentage field's text is a number within [min, max]. */
export function isPercentWithin(text: string, min: number, max: number): boolean {
  const trimmed = text.trim();
  if (trimmed === '') return false;
  const number = Number(trimmed);
  return Number.isFinite(number) && number >= min && number <= max;
}
