import { numberOf, trimmedOrNull } from '../salesRequest';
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

/** Amounts typed as decimals may carry a stray fraction of a paisa; that much is forgiven. */
export const ALLOCATION_TOLERANCE = 0.001;

const positive = (text: string) => {
  const value = numberOf(text);
  return value !== null && value > 0 ? value : null;
};

export function allocationTotal(allocations: Allocations): number {
  return Object.values(allocations).reduce((total, text) => total + (positive(text) ?? 0), 0);
}

/** True when the allocations add up to more than was received. */
export function allocationsExceed(allocations: Allocations, amount: string): boolean {
  return allocationTotal(allocations) > (numberOf(amount) ?? 0) + ALLOCATION_TOLERANCE;
}

export interface ReceiptInput {
  customerId: string;
  mode: PaymentMode;
  amount: string;
  referenceNo: string;
  allocations: Allocations;
}

export function canSaveReceipt(input: ReceiptInput): boolean {
  return input.customerId !== '' && positive(input.amount) !== null && !allocationsExceed(input.allocations, input.amount);
}

export function toReceiptRequest(input: ReceiptInput): ReceiptRequest {
  const allocations = Object.entries(input.allocations)
    .filter(([, text]) => positive(text) !== null)
    .map(([salesInvoiceId, text]) => ({ salesInvoiceId, amount: text.trim() }));
  return {
    customerId: input.customerId,
    mode: input.mode,
    amount: input.amount.trim(),
    referenceNo: trimmedOrNull(input.referenceNo),
    allocations: allocations.length === 0 ? null : allocations,
  };
}
