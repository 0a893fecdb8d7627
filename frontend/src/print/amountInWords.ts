import { toUnits, unitsToNumber } from '../core/money';

const ONES = ['', 'One', 'Two', 'Three', 'Four', 'Five', 'Six', 'Seven', 'Eight', 'Nine', 'Ten', 'Eleven', 'Twelve',
  'Thirteen', 'Fourteen', 'Fifteen', 'Sixteen', 'Seventeen', 'Eighteen', 'Nineteen'];
const TENS = ['', '', 'Twenty', 'Thirty', 'Forty', 'Fifty', 'Sixty', 'Seventy', 'Eighty', 'Ninety'];

function belowHundred(n: number): string {
  if (n < 20) return ONES[n] ?? '';
  const ones = n % 10;
  return ones === 0 ? (TENS[Math.floor(n / 10)] ?? '') : `${TENS[Math.floor(n / 10)] ?? ''}-${ONES[ones] ?? ''}`;
}

function belowThousand(n: number): string {
  const hundreds = Math.floor(n / 100);
  const rest = n % 100;
  return [hundreds > 0 ? `${ONES[hundreds] ?? ''} Hundred` : '', rest > 0 ? belowHundred(rest) : ''].filter(Boolean).join(' ');
}

/** A whole number in Indian words: 12345678n is "One Crore Twenty-Three Lakh Forty-Five Thousand Six Hundred Seventy-Eight". */
export function indianNumberInWords(value: bigint): string {
  if (value === 0n) return 'Zero';
  const crores = value / 10_000_000n;
  const rest = unitsToNumber(value % 10_000_000n, 0);
  const parts: string[] = [];
  // Above 99 crore the crore count is itself read in lakh and crore.
  if (crores > 0n) parts.push(`${indianNumberInWords(crores)} Crore`);
  const lakhs = Math.floor(rest / 100_000);
  const thousands = Math.floor((rest % 100_000) / 1000);
  const below = rest % 1000;
  if (lakhs > 0) parts.push(`${belowHundred(lakhs)} Lakh`);
  if (thousands > 0) parts.push(`${belowHundred(thousands)} Thousand`);
  if (below > 0) parts.push(belowThousand(below));
  return parts.join(' ');
}

/**
 * An amount as Indian invoices write it, as the service's PDF does: "Rupees One Thousand One
 * Hundred Eighty and Fifty Paise Only"; below a rupee "Fifty Paise Only"; zero "Rupees Zero Only".
 */
export function amountInWords(value: string | number | null | undefined): string {
  const paise = toUnits(value, 2);
  if (paise === null) return '';
  const negative = paise < 0n;
  const whole = (negative ? -paise : paise) / 100n;
  const fraction = (negative ? -paise : paise) % 100n;
  const rupees = whole > 0n || fraction === 0n ? `Rupees ${indianNumberInWords(whole)}` : '';
  const paiseText = fraction > 0n ? `${belowHundred(unitsToNumber(fraction, 0))} Paise` : '';
  const words = [rupees, paiseText].filter(Boolean).join(' and ');
  return `${negative ? 'Minus ' : ''}${words} Only`;
}
