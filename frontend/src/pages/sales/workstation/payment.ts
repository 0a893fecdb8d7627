import { compareUnits, minUnits, MONEY_SCALE, paiseOf, unitsToText } from '../../../core/money';
import type { PaymentRow } from '../salesRequest';
import type { Decimal, InvoiceType, PaymentMode } from '../types';

/** What the cashier typed in the payment card. */
export interface CounterPayment {
  mode: PaymentMode;
  /** Amount received (retail) or paid now (wholesale), as typed. */
  received: string;
  reference: string;
}

export const newCounterPayment = (): CounterPayment => ({ mode: 'CASH', received: '', reference: '' });

/**
 * The payment posted with the bill. A walk-in buyer pays the whole total whatever was handed
 * over (the rest is change); a wholesale buyer pays what was typed, at most the total, and the
 * remainder goes on credit.
 */
export function billPayments(invoiceType: InvoiceType, payment: CounterPayment, total: Decimal | null): PaymentRow[] {
  if (total === null) return [];
  const paise = invoiceType === 'RETAIL' ? paiseOf(total) : minUnits(paiseOf(payment.received), paiseOf(total));
  if (paise <= 0n) return [];
  return [{ mode: payment.mode, amount: unitsToText(paise, MONEY_SCALE), referenceNo: payment.reference }];
}

/** A cash sale where the money typed does not cover the bill: nothing to post yet. */
export function isCashShort(invoiceType: InvoiceType, payment: CounterPayment, total: Decimal | null): boolean {
  if (invoiceType !== 'RETAIL' || payment.mode !== 'CASH' || total === null) return false;
  if (payment.received.trim() === '') return false;
  return compareUnits(paiseOf(payment.received), paiseOf(total)) < 0;
}
