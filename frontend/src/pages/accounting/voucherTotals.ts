import { paiseOf, trimmedOrNull, unitsToText } from '../../core/money';

/** One line of the manual voucher dialog, every field as typed. */
export interface ManualLine {
  accountId: string;
  debit: string;
  credit: string;
  narration: string;
}

export const emptyLine = (): ManualLine => ({ accountId: '', debit: '', credit: '', narration: '' });

export interface VoucherTotals {
  /** Rupees with two decimals, from the paise sums. */
  debit: string;
  credit: string;
  balanced: boolean;
}

/**
 * The balance check, in whole paise: the voucher balances when debits equal credits above zero,
 * every line has an account and exactly one of its amounts above zero.
 */
export function voucherTotals(lines: readonly ManualLine[]): VoucherTotals {
  let debit = 0n;
  let credit = 0n;
  let linesSound = true;
  for (const line of lines) {
    const lineDebit = paiseOf(line.debit);
    const lineCredit = paiseOf(line.credit);
    debit += lineDebit;
    credit += lineCredit;
    const oneSide = (lineDebit > 0n) !== (lineCredit > 0n);
    if (line.accountId === '' || !oneSide || lineDebit < 0n || lineCredit < 0n) linesSound = false;
  }
  return {
    debit: unitsToText(debit, 2),
    credit: unitsToText(credit, 2),
    balanced: linesSound && debit === credit && debit > 0n,
  };
}

/** Typing an amount on one side clears the other. */
export function withAmount(line: ManualLine, side: 'debit' | 'credit', text: string): ManualLine {
  const other = side === 'debit' ? 'credit' : 'debit';
  return { ...line, [side]: text, ...(text.trim() !== '' ? { [other]: '' } : {}) };
}

export interface VoucherRequest {
  voucherType: string;
  voucherDate: string;
  narration: string;
  lines: { accountId: string; debit: string | null; credit: string | null; narration: string | null }[];
}

export function toVoucherRequest(voucherType: string, voucherDate: string, narration: string, lines: readonly ManualLine[]): VoucherRequest {
  return {
    voucherType,
    voucherDate,
    narration: narration.trim(),
    lines: lines.map((line) => ({
      accountId: line.accountId,
      debit: trimmedOrNull(line.debit),
      credit: trimmedOrNull(line.credit),
      narration: trimmedOrNull(line.narration),
    })),
  };
}
