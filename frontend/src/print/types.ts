import type { NumericValue } from '../core/format';

// The fields the printed documents read. Kept structural and loose (decimals as numbers or
// decimal strings, most fields optional) so that the invoice record and the offline draft can be
// passed as they are.

export interface PrintablePayment {
  mode?: string | null | undefined;
  referenceNo?: string | null | undefined;
  amount?: NumericValue;
}

export interface PrintableLine {
  productName?: string | null | undefined;
  packingLabel?: string | null | undefined;
  hsnCode?: string | null | undefined;
  batchNo?: string | null | undefined;
  expiryDate?: string | null | undefined;
  mrp?: NumericValue;
  quantity?: NumericValue;
  freeQuantity?: NumericValue;
  rate?: NumericValue;
  discountPct?: NumericValue;
  taxableAmount?: NumericValue;
  cgstRate?: NumericValue;
  sgstRate?: NumericValue;
  igstRate?: NumericValue;
  cgstAmount?: NumericValue;
  sgstAmount?: NumericValue;
  igstAmount?: NumericValue;
  lineTotal?: NumericValue;
}

export interface PrintableInvoice {
  documentNo?: string | null | undefined;
  status?: string | null | undefined;
  invoiceDate?: string | null | undefined;
  dueDate?: string | null | undefined;
  customerName?: string | null | undefined;
  customerGstin?: string | null | undefined;
  customerDlNo?: string | null | undefined;
  customerAddress?: string | null | undefined;
  customerPhone?: string | null | undefined;
  customerState?: string | null | undefined;
  customerStateCode?: string | null | undefined;
  isInterstate?: boolean | null | undefined;
  taxableAmount?: NumericValue;
  cgstAmount?: NumericValue;
  sgstAmount?: NumericValue;
  igstAmount?: NumericValue;
  cessAmount?: NumericValue;
  discountAmount?: NumericValue;
  roundOff?: NumericValue;
  totalAmount?: NumericValue;
  amountPaid?: NumericValue;
  outstanding?: NumericValue;
  pricesIncludeTax?: boolean | null | undefined;
  /** The prescriber of a retail bill's Schedule H1 or X drugs. */
  prescriberName?: string | null | undefined;
  prescriberRegNo?: string | null | undefined;
  /** An object, or its JSON text as some answers carry it. */
  sellerSnapshot?: unknown;
  items?: readonly PrintableLine[] | null | undefined;
  payments?: readonly PrintablePayment[] | null | undefined;
  /** Used when `payments` is absent. */
  receipts?: readonly PrintablePayment[] | null | undefined;
}

/** One line of an offline draft as the provisional slip reads it. */
export interface SlipDraftLine {
  name?: string | null | undefined;
  quantity?: string | number | null | undefined;
  mrp?: number | null | undefined;
}

/** The offline draft fields the provisional slip reads. */
export interface SlipDraft {
  id: string;
  createdAt?: string | null | undefined;
  customerName?: string | null | undefined;
  customerPhone?: string | null | undefined;
  lines: readonly SlipDraftLine[];
}
