import { codeText, formatDate, formatDateTime, formatMoney, formatQuantity, type DateValue, type NumericValue } from '../core/format';
import { escapeHtml } from './escape';
import { toUnitsOrZero } from '../core/money';

// Formatted and escaped, ready to be placed in a document.

export const money = (value: NumericValue): string => escapeHtml(formatMoney(value));
export const quantity = (value: NumericValue): string => escapeHtml(formatQuantity(value));
export const date = (value: DateValue): string => escapeHtml(formatDate(value));
export const dateTime = (value: DateValue): string => escapeHtml(formatDateTime(value));
export const code = (value: string | null | undefined): string => escapeHtml(codeText(value ?? ''));

// Finer than any amount, rate or quantity the service sends.
const SIGN_SCALE = 6;

export function isAboveZero(value: NumericValue): boolean {
  return toUnitsOrZero(value, SIGN_SCALE) > 0n;
}

/** Present when it holds more than blanks. */
export function hasText(value: string | null | undefined): value is string {
  return typeof value === 'string' && value.trim() !== '';
}

/** "Prescriber: Dr A Rao (Reg. MMC-1234)", escaped; null when the bill names no prescriber. */
export function prescriberLine(invoice: { prescriberName?: string | null | undefined; prescriberRegNo?: string | null | undefined }): string | null {
  const parts: string[] = [];
  if (hasText(invoice.prescriberName)) parts.push(escapeHtml(invoice.prescriberName.trim()));
  if (hasText(invoice.prescriberRegNo)) parts.push(`(Reg. ${escapeHtml(invoice.prescriberRegNo.trim())})`);
  return parts.length === 0 ? null : `Prescriber: ${parts.join(' ')}`;
}

/** A label and a right-aligned amount. */
export function amountRow(label: string, amount: string, className?: string): string {
  const attribute = className === undefined ? '' : ` class="${className}"`;
  return `<tr${attribute}><td>${label}</td><td class="num">${amount}</td></tr>`;
}
