import { formatMoney } from '../../core/format';
import { formatPaise, paiseOf } from '../../core/money';
import type { AccountType } from './types';

/** A code as the accounting screens show it: `CREDIT_NOTE` reads "Credit note". */
export function codeLabel(code: string): string {
  const words = code.replace(/_/g, ' ').toLowerCase();
  return words.charAt(0).toUpperCase() + words.slice(1);
}

/** A signed balance: "₹1,500.00 Dr", "₹1,500.00 Cr", or the zero amount alone. */
export function drCr(balance: string | number): string {
  const paise = paiseOf(balance);
  if (paise === 0n) return formatPaise(0n);
  return `${formatPaise(paise < 0n ? -paise : paise)} ${paise > 0n ? 'Dr' : 'Cr'}`;
}

/** The day book's type filter, in order. */
export const VOUCHER_TYPES = [
  'SALES',
  'PURCHASE',
  'RECEIPT',
  'PAYMENT',
  'CREDIT_NOTE',
  'DEBIT_NOTE',
  'JOURNAL',
  'CONTRA',
  'STOCK',
  'REVERSAL',
] as const;

/** The types a manual voucher may take, with their labels in the dialog. */
export const MANUAL_VOUCHER_TYPES = [
  { value: 'JOURNAL', label: 'Journal' },
  { value: 'PAYMENT', label: 'Payment (expense paid)' },
  { value: 'RECEIPT', label: 'Receipt (other income)' },
  { value: 'CONTRA', label: 'Contra (cash ⇄ bank)' },
] as const;

export const ACCOUNT_TYPES: readonly AccountType[] = ['ASSET', 'LIABILITY', 'EQUITY', 'INCOME', 'EXPENSE'];

/** The groups of each type; the first is the one a type change picks. */
export const ACCOUNT_GROUPS: Record<AccountType, readonly string[]> = {
  ASSET: ['CASH', 'BANK', 'SUNDRY_DEBTORS', 'STOCK', 'DUTIES_TAXES', 'CURRENT_ASSETS', 'FIXED_ASSETS', 'LOANS_ADVANCES'],
  LIABILITY: ['SUNDRY_CREDITORS', 'CURRENT_LIABILITIES', 'LOANS', 'DUTIES_TAXES'],
  EQUITY: ['CAPITAL', 'RESERVES'],
  INCOME: ['SALES', 'INDIRECT_INCOME'],
  EXPENSE: ['DIRECT_EXPENSES', 'INDIRECT_EXPENSES'],
};

/** Present parts joined by " · " (party and narration). */
export const joined = (...parts: (string | null | undefined)[]): string =>
  parts.filter((part): part is string => part !== null && part !== undefined && part !== '').join(' · ');

/** The first day of the month of a YYYY-MM-DD date. */
export const monthStart = (date: string): string => `${date.slice(0, 8)}01`;

/** A debit or credit column's figure: blank when zero. */
export const moneyOrBlank = (value: string): string => (paiseOf(value) === 0n ? '' : formatMoney(value));
