import { exactText, exactUnits, isAboveZero, ONE_THOUSANDTH, smaller } from '../../../core/money';
import { trimmedOrNull } from '../salesRequest';
import type { PaymentMode } from '../types';

/** Typed allocation amounts by invoice id. */
export type Allocations = Readonly<Record<string, string>>;

export interface ReceiptRequest {
  customerId: string;
  mode: PaymentMode;
  amount: string;
  referenceNo: string | null;
  /** Null: the service settles the oldest invoices first. */
  allocations: Array<{ salesInvoiceId: string; amount: string }> | null;
}

const given = (allocations: Allocations) => Object.values(allocations).filter((text) => isAboveZero(text));

/** The typed allocations above zero, summed exactly, as decimal text. */
export function allocationTotal(allocations: Allocations): string {
  return exactText(given(allocations).reduce((total, text) => total + (exactUnits(text) ?? 0n), 0n));
}

/**
 * True when the allocations add up to more than was received by more than a thousandth of a rupee
 * (a stray fraction of a paisa typed is forgiven). Summed exactly, never in floating point.
 */
export function allocationsExceed(allocations: Allocations, amount: string): boolean {
  const total = exactUnits(allocationTotal(allocations)) ?? 0n;
  return total > (exactUnits(amount) ?? 0n) + ONE_THOUSANDTH;
}

/**
 * The allocation a payment opened from an invoice carries while the clerk has not set it by hand:
 * the amount received, up to what the invoice still owes; nothing while the amount is no amount.
 */
export function followingAllocation(amount: string, outstanding: string): string {
  const typed = amount.trim();
  return isAboveZero(typed) ? smaller(typed, outstanding) : '';
}

export interface ReceiptInput {
  customerId: string;
  mode: PaymentMode;
  amount: string;
  referenceNo: string;
  allocations: Allocations;
}

export function canSaveReceipt(input: ReceiptInput): boolean {
  return input.customerId !== '' && isAboveZero(input.amount) && !allocationsExceed(input.allocations, input.amount);
}

export function toReceiptRequest(input: ReceiptInput): ReceiptRequest {
  const allocations = Object.entries(input.allocations)
    .filter(([, text]) => isAboveZero(text))
    .map(([salesInvoiceId, text]) => ({ salesInvoiceId, amount: text.trim() }));
  return {
    customerId: input.customerId,
    mode: input.mode,
    amount: input.amount.trim(),
    referenceNo: trimmedOrNull(input.referenceNo),
    allocations: allocations.length === 0 ? null : allocations,
  };
}
