import { paiseOf } from '../../../core/money';
import { exactUnits, isAboveZero, ONE_THOUSANDTH, trimmedOrNull } from '../../../core/money';
import type { Decimal, PaymentMode } from '../types';

/** Typed allocation amounts by purchase invoice id. */
export type Allocations = Readonly<Record<string, string>>;

export interface PaymentInput {
  supplierId: string;
  mode: PaymentMode;
  /** Blank: the service picks the account ("Automatic"). */
  accountId: string;
  amount: string;
  referenceNo: string;
  notes: string;
  allocations: Allocations;
}

export interface PaymentRequest {
  supplierId: string;
  mode: PaymentMode;
  accountId: string | null;
  amount: string;
  referenceNo: string | null;
  notes: string | null;
  /** Empty: the service settles the oldest invoices first and keeps the rest as an advance. */
  allocations: Array<{ purchaseInvoiceId: string; amount: string }>;
}

/** The allocation fields that read as numbers above zero. */
const given = (allocations: Allocations) => Object.entries(allocations).filter(([, text]) => isAboveZero(text));

/**
 * True when the allocations add up to more than the payment (blank counting as 0) by more than a
 * thousandth of a rupee. Summed exactly, so 600.0005 against 600 passes and 600.002 does not.
 */
export function allocationsExceed(allocations: Allocations, amount: string): boolean {
  const total = given(allocations).reduce((sum, [, text]) => sum + (exactUnits(text) ?? 0n), 0n);
  const paid = amount.trim() === '' ? 0n : (exactUnits(amount) ?? 0n);
  return total > paid + ONE_THOUSANDTH;
}

export function canRecordPayment(input: PaymentInput): boolean {
  return input.supplierId !== '' && isAboveZero(input.amount) && !allocationsExceed(input.allocations, input.amount);
}

export function toPaymentRequest(input: PaymentInput): PaymentRequest {
  return {
    supplierId: input.supplierId,
    mode: input.mode,
    accountId: trimmedOrNull(input.accountId),
    amount: input.amount.trim(),
    referenceNo: trimmedOrNull(input.referenceNo),
    notes: trimmedOrNull(input.notes),
    allocations: given(input.allocations).map(([purchaseInvoiceId, text]) => ({ purchaseInvoiceId, amount: text.trim() })),
  };
}

/** What a payment holds beyond its allocations, in paise, when positive; else null. */
export function advanceOf(payment: { amount: Decimal; allocatedAmount: Decimal }): bigint | null {
  const advance = paiseOf(payment.amount) - paiseOf(payment.allocatedAmount);
  return advance > 0n ? advance : null;
}
