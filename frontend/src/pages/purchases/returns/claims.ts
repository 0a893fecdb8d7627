import { isAboveZero, smaller } from '../../../core/money';
import type { ClaimableRow, ClaimRequest } from './api';

/** A claimable batch as the dialog holds it: ticked or not, and the quantity to send back. */
export interface ClaimInput {
  ticked: boolean;
  quantity: string;
}

/** Unticked, for as much as is both in stock and still returnable on the invoice. */
export const startingClaim = (row: ClaimableRow): ClaimInput => ({ ticked: false, quantity: smaller(row.inStock, row.returnable) });

const claimed = (input: ClaimInput | undefined): input is ClaimInput => input !== undefined && input.ticked && isAboveZero(input.quantity);

export const canMakeClaims = (inputs: readonly ClaimInput[]) => inputs.some(claimed);

/** The ticked rows with a quantity above zero, in base units as typed. */
export function toClaimRequest(supplierId: string, rows: readonly ClaimableRow[], inputs: readonly ClaimInput[]): ClaimRequest {
  const items = rows.flatMap((row, index) => {
    const input = inputs[index];
    return claimed(input) ? [{ purchaseInvoiceItemId: row.purchaseInvoiceItemId, baseQuantity: input.quantity.trim() }] : [];
  });
  return { supplierId, items };
}

/** "Claims recorded: 3 purchase returns", or the singular for one. */
export const claimsRecordedText = (count: number) =>
  count === 1 ? 'Claim recorded: 1 purchase return' : `Claims recorded: ${count} purchase returns`;
