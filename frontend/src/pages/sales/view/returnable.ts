import { QUANTITY_SCALE, thousandthsOf, unitsToNumber } from '../../../core/money';
import { numberOf, trimmedOrNull } from '../salesRequest';
import type { InvoiceLine, PaymentMode } from '../types';

/** What the user typed for one invoice line. */
export interface ReturnLineInput {
  quantity: string;
  resaleable: boolean;
  inspectionNote: string;
}

export const emptyReturnLine = (): ReturnLineInput => ({ quantity: '', resaleable: false, inspectionNote: '' });

export interface SalesReturnItem {
  salesInvoiceItemId: string;
  baseQuantity: string;
  resaleable: boolean;
  inspectionNote: string | null;
}

export interface SalesReturnRequest {
  salesInvoiceId: string;
  reason: string;
  refundMode: PaymentMode | null;
  items: SalesReturnItem[];
}

/** Base units sold (charged and free) less those already returned. */
export function returnableQuantity(line: InvoiceLine): number {
  // Base quantities carry up to three decimals; adding thousandths keeps 0.1 + 0.2 exact.
  const units = thousandthsOf(line.baseQuantity) + thousandthsOf(line.freeBaseQuantity) - thousandthsOf(line.returnedBaseQuantity);
  return unitsToNumber(units, QUANTITY_SCALE);
}

const isReturning = (input: ReturnLineInput | undefined) => input !== undefined && (numberOf(input.quantity) ?? 0) > 0;

/**
 * Whether the return can be sent. Quantities above what is returnable are the service's to
 * refuse; a walk-in buyer has no balance to credit, so it needs a refund mode.
 */
export function canRecordReturn(reason: string, inputs: readonly ReturnLineInput[], refundMode: PaymentMode | '', walkIn: boolean): boolean {
  if (reason.trim() === '') return false;
  if (!inputs.some(isReturning)) return false;
  return !(walkIn && refundMode === '');
}

export function toSalesReturnRequest(
  invoiceId: string,
  lines: readonly InvoiceLine[],
  inputs: readonly ReturnLineInput[],
  reason: string,
  refundMode: PaymentMode | '',
): SalesReturnRequest {
  const items: SalesReturnItem[] = [];
  lines.forEach((line, index) => {
    const input = inputs[index];
    if (input === undefined || !isReturning(input) || line.id === undefined) return;
    items.push({
      salesInvoiceItemId: line.id,
      baseQuantity: input.quantity.trim(),
      resaleable: input.resaleable,
      inspectionNote: trimmedOrNull(input.inspectionNote),
    });
  });
  return { salesInvoiceId: invoiceId, reason: reason.trim(), refundMode: refundMode === '' ? null : refundMode, items };
}
