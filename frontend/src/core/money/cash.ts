import { maxUnits, paiseOf, type DecimalInput } from './money';

/**
 * What the counter says about the cash handed over, in paise. A blank or unreadable amount
 * counts as nothing handed over; a missing total as nothing to pay.
 */

/** Cash to hand back: what was received beyond the total, never negative. */
export function changeDue(received: DecimalInput, total: DecimalInput): bigint {
  return maxUnits(0n, paiseOf(received) - paiseOf(total));
}

/** How much the cash received falls short of the total; 0 when it covers it. */
export function cashShortfall(received: DecimalInput, total: DecimalInput): bigint {
  return maxUnits(0n, paiseOf(total) - paiseOf(received));
}
