import type { NumericValue } from '../core/format';

/** A received decimal as a number; missing, blank or non-numeric values are null. */
export function toNumberOrNull(value: NumericValue): number | null {
  if (value === null || value === undefined) return null;
  const number = typeof value === 'string' ? (value.trim() === '' ? NaN : Number(value)) : value;
  return Number.isFinite(number) ? number : null;
}

/** A received decimal as a number, with anything unreadable counting as 0. */
export function toNumberOrZero(value: NumericValue): number {
  return toNumberOrNull(value) ?? 0;
}

/**
 * Money is added in whole paise: each value is rounded to the paisa before adding, so three
 * lines of 33.333 make 99.99, as the printed lines show, not 100.00.
 */
export function toPaise(value: NumericValue): number {
  return Math.round(toNumberOrZero(value) * 100);
}

export function fromPaise(paise: number): number {
  return paise / 100;
}
