/**
 * Exact decimals for money and quantities. A value is held as a bigint count of its smallest
 * unit at a fixed scale (paise at scale 2, thousandths at scale 3), so no amount ever passes
 * through a binary float. Rounding is half away from zero, as the service rounds.
 */

/** Amounts and quantities arrive as JSON numbers or decimal strings. */
export type DecimalInput = number | string | bigint | null | undefined;

/** Paise: money at two decimals. */
export const MONEY_SCALE = 2;
/** Thousandths: quantities, and percentages such as GST rates, at three decimals. */
export const QUANTITY_SCALE = 3;

const DECIMAL = /^([+-])?(\d*)(?:\.(\d*))?(?:[eE]([+-]?\d+))?$/;
const pow10 = (exponent: number): bigint => 10n ** BigInt(exponent);

/**
 * The units of `value` at `scale`, digits beyond the scale rounded half away from zero; null for
 * a blank or unreadable value. A JS number is read through its shortest decimal text, so
 * 1.005 counts as the 1.005 the user typed, not the binary value just below it.
 */
export function toUnits(value: DecimalInput, scale: number): bigint | null {
  if (value === null || value === undefined) return null;
  if (typeof value === 'bigint') return value * pow10(scale);
  if (typeof value === 'number' && !Number.isFinite(value)) return null;
  const text = String(value).trim();
  const match = DECIMAL.exec(text);
  if (match === null) return null;
  const [, sign, whole = '', fraction = '', exponentText] = match;
  if (whole === '' && fraction === '') return null;
  const exponent = exponentText === undefined ? 0 : Math.trunc(parseInt(exponentText, 10));
  if (Math.abs(exponent) > 100) return null;
  // All digits as one integer, then moved to the wanted scale.
  const digits = BigInt(whole + fraction || '0');
  const shift = scale + exponent - fraction.length;
  let units: bigint;
  if (shift >= 0) {
    units = digits * pow10(shift);
  } else {
    const divisor = pow10(-shift);
    units = digits / divisor;
    if ((digits % divisor) * 2n >= divisor) units += 1n;
  }
  return sign === '-' ? -units : units;
}

/** `toUnits`, with a blank or unreadable value counting as 0. */
export function toUnitsOrZero(value: DecimalInput, scale: number): bigint {
  return toUnits(value, scale) ?? 0n;
}

/** Money in paise; null when blank or unreadable. */
export const toPaise = (value: DecimalInput): bigint | null => toUnits(value, MONEY_SCALE);
/** Money in paise; blank or unreadable is 0. */
export const paiseOf = (value: DecimalInput): bigint => toUnitsOrZero(value, MONEY_SCALE);
/** A quantity in thousandths; blank or unreadable is 0. */
export const thousandthsOf = (value: DecimalInput): bigint => toUnitsOrZero(value, QUANTITY_SCALE);

/** `numerator / denominator` rounded half away from zero. */
export function divideRounded(numerator: bigint, denominator: bigint): bigint {
  if (denominator === 0n) throw new RangeError('division by zero');
  const negative = numerator < 0n !== denominator < 0n;
  const n = numerator < 0n ? -numerator : numerator;
  const d = denominator < 0n ? -denominator : denominator;
  let quotient = n / d;
  if ((n % d) * 2n >= d) quotient += 1n;
  return negative ? -quotient : quotient;
}

/** Moves units from one scale to another, rounding half away from zero when digits drop. */
export function rescale(units: bigint, from: number, to: number): bigint {
  if (to >= from) return units * pow10(to - from);
  return divideRounded(units, pow10(from - to));
}

/** a × b, with a at `aScale` and b at `bScale`, as units at `resultScale`. */
export function multiply(a: bigint, aScale: number, b: bigint, bScale: number, resultScale: number): bigint {
  return rescale(a * b, aScale + bScale, resultScale);
}

/** The sum of the values at `scale`; blank or unreadable values add nothing. */
export function sumUnits(values: Iterable<DecimalInput>, scale: number): bigint {
  let total = 0n;
  for (const value of values) total += toUnitsOrZero(value, scale);
  return total;
}

/** Negative, zero or positive, like a sort comparator. */
export function compareUnits(a: bigint, b: bigint): -1 | 0 | 1 {
  return a < b ? -1 : a > b ? 1 : 0;
}

export const maxUnits = (a: bigint, b: bigint): bigint => (a > b ? a : b);
export const minUnits = (a: bigint, b: bigint): bigint => (a < b ? a : b);

/** Units as decimal text with exactly `scale` decimals: 1250n at scale 2 is "12.50". */
export function unitsToText(units: bigint, scale: number): string {
  const negative = units < 0n;
  const digits = (negative ? -units : units).toString().padStart(scale + 1, '0');
  const whole = digits.slice(0, digits.length - scale);
  const fraction = digits.slice(digits.length - scale);
  return `${negative ? '-' : ''}${whole}${scale > 0 ? `.${fraction}` : ''}`;
}

/** Units as the shortest decimal text: 2500n at scale 3 is "2.5", 5000n is "5". */
export function unitsToPlainText(units: bigint, scale: number): string {
  const text = unitsToText(units, scale);
  return scale > 0 ? text.replace(/\.?0+$/, '') : text;
}

/** Indian digit grouping: the last three digits, then pairs (12,34,567). */
export function groupIndian(whole: string): string {
  if (whole.length <= 3) return whole;
  const head = whole.slice(0, -3);
  const pairs = head.replace(/\B(?=(\d{2})+$)/g, ',');
  return `${pairs},${whole.slice(-3)}`;
}

/** Paise as rupees with two decimals and Indian grouping: 123456750n is "₹12,34,567.50". */
export function formatPaise(paise: bigint): string {
  const text = unitsToText(paise < 0n ? -paise : paise, MONEY_SCALE);
  const [whole = '0', fraction = '00'] = text.split('.');
  return `${paise < 0n ? '-' : ''}₹${groupIndian(whole)}.${fraction}`;
}

/** Thousandths as a quantity: Indian grouping, up to three decimals, no trailing zeros. */
export function formatThousandths(thousandths: bigint): string {
  const text = unitsToPlainText(thousandths < 0n ? -thousandths : thousandths, QUANTITY_SCALE);
  const [whole = '0', fraction] = text.split('.');
  return `${thousandths < 0n ? '-' : ''}${groupIndian(whole)}${fraction === undefined ? '' : `.${fraction}`}`;
}

export interface RupeeRounding {
  /** The amount rounded to whole rupees, in paise. */
  rounded: bigint;
  /** What the rounding added (negative when it took away), in paise. */
  roundOff: bigint;
}

/** The bill total rounded to the rupee, half away from zero: 100.50 is 101, 100.49 is 100. */
export function roundToRupee(paise: bigint): RupeeRounding {
  const rounded = divideRounded(paise, 100n) * 100n;
  return { rounded, roundOff: rounded - paise };
}

/**
 * Units as a JS number, for display code and inputs that still hold numbers. Exact while the
 * units stay below 2^53, which every real amount does.
 */
export function unitsToNumber(units: bigint, scale: number): number {
  // The one sanctioned way out to a float: from exact decimal text, after every sum is done.
  // eslint-disable-next-line no-restricted-syntax
  return Number(unitsToText(units, scale));
}
