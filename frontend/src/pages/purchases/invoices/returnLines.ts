import { thousandthsOf } from '../../../core/money';
import { isAboveZero } from '../../../core/money';
import type { PurchaseInvoiceLine } from '../types';
import type { PurchaseReturnRequest } from '../returns/api';

/** Base units received on the line less those already sent back, in thousandths. */
export const returnableThousandths = (line: Pick<PurchaseInvoiceLine, 'baseQuantity' | 'returnedBaseQuantity'>): bigint =>
  thousandthsOf(line.baseQuantity) - thousandthsOf(line.returnedBaseQuantity);

/** The reason is given and some line returns a quantity above zero; the service judges the amounts. */
export function canRecordReturn(reason: string, quantities: readonly string[]): boolean {
  return reason.trim() !== '' && quantities.some(isAboveZero);
}

/** Lines with a return quantity above zero, each with the text typed. */
export function toReturnRequest(
  invoiceId: string,
  lines: readonly PurchaseInvoiceLine[],
  quantities: readonly string[],
  reason: string,
): PurchaseReturnRequest {
  const items = lines.flatMap((line, index) => {
    const quantity = quantities[index] ?? '';
    return isAboveZero(quantity) ? [{ purchaseInvoiceItemId: line.id, baseQuantity: quantity.trim() }] : [];
  });
  return { purchaseInvoiceId: invoiceId, reason: reason.trim(), items };
}
