import { formatPaise, formatThousandths, toUnits } from '../money';

/** Shown wherever a value is missing. */
export const EMPTY_MARK = '—';

/** Amounts and quantities arrive as JSON numbers or decimal strings. */
export type NumericValue = number | string | null | undefined;
export type DateValue = string | Date | null | undefined;

// Indian offices read dates day first: 05/03/2026.
const DATE_PARTS: Intl.DateTimeFormatOptions = { day: '2-digit', month: '2-digit', year: 'numeric' };
const dateFormat = new Intl.DateTimeFormat('en-IN', DATE_PARTS);
// A calendar date ("2026-03-05") means that day everywhere; reading it in UTC keeps a machine
// west of Greenwich from showing the day before.
const calendarDateFormat = new Intl.DateTimeFormat('en-IN', { ...DATE_PARTS, timeZone: 'UTC' });
const dateTimeFormat = new Intl.DateTimeFormat('en-IN', {
  ...DATE_PARTS,
  hour: '2-digit',
  minute: '2-digit',
});

const CALENDAR_DATE = /^\d{4}-\d{2}-\d{2}$/;

/** Indian rupees with exactly two decimals and lakh/crore grouping: ₹12,34,567.50. */
export function formatMoney(value: NumericValue): string {
  const paise = toUnits(value, 2);
  return paise === null ? EMPTY_MARK : formatPaise(paise);
}

/**
 * An amount taken off (a discount, a deduction): "−₹12.00"; nothing to take off is "₹0.00",
 * never "−₹0.00".
 */
export function formatDeduction(value: NumericValue): string {
  const paise = toUnits(value, 2);
  if (paise === null) return EMPTY_MARK;
  return paise === 0n ? formatPaise(0n) : `−${formatPaise(paise < 0n ? -paise : paise)}`;
}

/**
 * An account balance as an accountant reads it: "₹1,600.00 Dr" owed to us, "₹300.00 Cr" owed by
 * us (an advance), never a minus sign; nothing owed is "₹0.00".
 */
export function formatDrCr(value: NumericValue): string {
  const paise = toUnits(value, 2);
  if (paise === null) return EMPTY_MARK;
  if (paise === 0n) return formatPaise(0n);
  return paise > 0n ? `${formatPaise(paise)} Dr` : `${formatPaise(-paise)} Cr`;
}

/** Up to three decimals, no trailing zeros, Indian grouping. */
export function formatQuantity(value: NumericValue): string {
  const thousandths = toUnits(value, 3);
  return thousandths === null ? EMPTY_MARK : formatThousandths(thousandths);
}

function toDate(value: DateValue): Date | null {
  if (value === null || value === undefined || value === '') return null;
  const date = value instanceof Date ? value : new Date(value);
  return Number.isNaN(date.getTime()) ? null : date;
}

// A text that is not a date is shown as it came rather than hidden.
function unreadable(value: DateValue): string {
  return typeof value === 'string' && value.trim() !== '' ? value : EMPTY_MARK;
}

/** "05/03/2026". */
export function formatDate(value: DateValue): string {
  const date = toDate(value);
  if (date === null) return unreadable(value);
  const format = typeof value === 'string' && CALENDAR_DATE.test(value) ? calendarDateFormat : dateFormat;
  return format.format(date);
}

/** "05/03/2026, 10:04 am" in the machine's time zone. */
export function formatDateTime(value: DateValue): string {
  const date = toDate(value);
  return date === null ? unreadable(value) : dateTimeFormat.format(date);
}

const ISO_DATE_IN_TEXT = /\b(\d{4})-(\d{2})-(\d{2})\b/g;

/** A message with every ISO date in it ("2026-03-05") written day first ("05/03/2026"). */
export function dayFirstDates(text: string): string {
  return text.replace(ISO_DATE_IN_TEXT, (_, year: string, month: string, day: string) => `${day}/${month}/${year}`);
}

/** Today's date in UTC as YYYY-MM-DD: the default document date. */
export function today(now: Date = new Date()): string {
  return now.toISOString().slice(0, 10);
}

/**
 * A product's name with its strength, the strength once: many names already carry it
 * ("Amlodipine 10 mg Tablet" with strength "10 mg" stays as it is).
 */
export function nameWithStrength(name: string, strength: string | null | undefined): string {
  const wanted = (strength ?? '').trim();
  if (wanted === '') return name;
  const squeeze = (text: string) => text.toLowerCase().replace(/\s+/g, '');
  return squeeze(name).includes(squeeze(wanted)) ? name : `${name} ${wanted}`;
}

/** Codes and statuses are shown with their underscores as spaces. */
export function codeText(code: string): string {
  return code.replace(/_/g, ' ');
}
