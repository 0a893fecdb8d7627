import { formatMoney, formatQuantity } from '../format/format';
import { compareUnits, exactUnits } from '../money';

export interface AmountRule {
  /** Decimals the field carries: 2 for rupees, 3 for quantities. */
  scale: number;
  /** The largest value allowed, when there is one (an outstanding, a returnable quantity). */
  max?: string | number | undefined;
  /** Money is named with the rupee sign in messages. */
  money?: boolean;
  /** Blank is allowed (and means "automatic" or "none"). */
  optional?: boolean;
}

const NUMBER = /^\s*\d*\.?\d*\s*$/;
const decimalsOf = (text: string) => (text.split('.')[1] ?? '').trim().length;

/**
 * What is wrong with a typed amount or quantity that must be above zero, in words the user can act
 * on; null when it is fine. The range is judged before the decimals: 12.3456 against a maximum of
 * 10 is "Must be at most ₹10.00", not a complaint about decimals.
 */
export function amountProblem(text: string, { scale, max, money = false, optional = false }: AmountRule): string | null {
  const trimmed = text.trim();
  if (trimmed === '') return optional ? null : 'Required';
  const units = exactUnits(trimmed);
  if (units === null) return 'Enter a number';
  if (units <= 0n) return 'Must be more than 0';
  if (!NUMBER.test(trimmed)) return 'Enter a number';
  const limit = max === undefined ? null : exactUnits(max);
  if (limit !== null && compareUnits(units, limit) > 0) {
    return `Must be at most ${money ? formatMoney(max) : formatQuantity(max)}`;
  }
  if (decimalsOf(trimmed) > scale) return scale === 0 ? 'Whole numbers only' : `Up to ${scale} decimals`;
  return null;
}
