import { EMPTY_MARK, codeText, formatMoney, type NumericValue } from '../../../core/format';
import { MONEY_SCALE, paiseOf, toUnitsOrZero, unitsToNumber } from '../../../core/money';
import type { Receipt, SalesInvoiceRow } from './types';

/** A draft has no number yet. */
export function invoiceNumberText(row: Pick<SalesInvoiceRow, 'documentNo'>): string {
  return row.documentNo ?? 'Draft';
}

/** Only a posted invoice can be owed; a draft or cancelled one shows no amount due. */
export function invoiceDueText(row: Pick<SalesInvoiceRow, 'status' | 'outstanding'>): string {
  return row.status === 'POSTED' ? formatMoney(row.outstanding) : EMPTY_MARK;
}

/** The payment state matters only while a posted invoice is still owed. */
export function showsPaymentStatus(row: Pick<SalesInvoiceRow, 'status' | 'paymentStatus'>): boolean {
  return row.status === 'POSTED' && row.paymentStatus !== 'PAID';
}

/** The part of a receipt not settled against invoices (an advance), in whole paise. */
export function unallocatedAmount(receipt: Pick<Receipt, 'amount' | 'allocatedAmount'>): number {
  return unitsToNumber(paiseOf(receipt.amount) - paiseOf(receipt.allocatedAmount), MONEY_SCALE);
}

export const isAbove0 = (value: NumericValue) => toUnitsOrZero(value, MONEY_SCALE) > 0n;

/** The money when above 0, else the empty mark. */
export function moneyAbove0(value: NumericValue): string {
  return isAbove0(value) ? formatMoney(value) : EMPTY_MARK;
}

/** "SALES_INVOICE" as "sales invoice". */
export function entryTypeText(code: string): string {
  return codeText(code).toLowerCase();
}

/** The first page is asked for without a page number, as the service starts there anyway. */
export function pageParam(page: number): { page?: number } {
  return page > 0 ? { page } : {};
}
