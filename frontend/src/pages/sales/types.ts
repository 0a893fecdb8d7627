/** Sales invoice records as the service sends them. Decimals arrive as text (or numbers). */

export type Decimal = string | number;

export type InvoiceType = 'WHOLESALE' | 'RETAIL';
export type DocumentStatus = 'DRAFT' | 'POSTED' | 'CANCELLED';
export type PaymentStatus = 'UNPAID' | 'PARTIAL' | 'PAID';
export type WhatsappPreference = 'DEFAULT' | 'AUTO' | 'NEVER';

export const PAYMENT_MODES = ['CASH', 'UPI', 'CARD', 'BANK', 'CHEQUE'] as const;
export type PaymentMode = (typeof PAYMENT_MODES)[number];

/** One priced line; the service may split a requested line into one line per batch. */
export interface InvoiceLine {
  id?: string;
  productId: string;
  productName: string;
  packingId: string | null;
  packingLabel: string | null;
  hsnCode?: string | null;
  batchNo: string | null;
  expiryDate: string | null;
  mrp: Decimal | null;
  quantity: Decimal;
  freeQuantity: Decimal | null;
  baseQuantity?: Decimal | null;
  freeBaseQuantity?: Decimal | null;
  /** Present on posted invoices only. */
  returnedBaseQuantity?: Decimal | null;
  rate: Decimal | null;
  discountPct: Decimal | null;
  schemeId: string | null;
  taxableAmount: Decimal | null;
  cgstRate?: Decimal | null;
  sgstRate?: Decimal | null;
  igstRate?: Decimal | null;
  cgstAmount: Decimal | null;
  sgstAmount: Decimal | null;
  igstAmount: Decimal | null;
  cessAmount: Decimal | null;
  taxAmount?: Decimal | null;
  lineTotal: Decimal | null;
}

export interface InvoicePayment {
  receiptId: string;
  receiptNo: string;
  mode: PaymentMode | string;
  referenceNo: string | null;
  receiptDate: string;
  amount: Decimal;
}

export interface InvoiceReturn {
  id: string;
  documentNo: string;
  creditNoteNo: string | null;
  returnDate: string;
  totalAmount: Decimal;
}

export interface SalesInvoice {
  id: string;
  documentNo: string | null;
  invoiceType: InvoiceType;
  status: DocumentStatus;
  paymentStatus: PaymentStatus;
  warehouseId: string;
  warehouseCode: string;
  customerId: string | null;
  customerName: string;
  customerPhone: string | null;
  customerGstin: string | null;
  customerDlNo: string | null;
  customerAddress: string | null;
  customerState: string | null;
  customerStateCode: string | null;
  isInterstate: boolean;
  invoiceDate: string;
  dueDate: string | null;
  notes: string | null;
  prescriberName?: string | null;
  prescriberRegNo?: string | null;
  whatsappPreference: WhatsappPreference;
  version: number | string;
  grossAmount: Decimal;
  discountAmount: Decimal;
  taxableAmount: Decimal;
  cgstAmount: Decimal;
  sgstAmount: Decimal;
  igstAmount: Decimal;
  cessAmount: Decimal;
  roundOff: Decimal;
  totalAmount: Decimal;
  pricesIncludeTax: boolean;
  amountPaid: Decimal;
  amountCredited: Decimal;
  outstanding: Decimal;
  cancelReason: string | null;
  sellerSnapshot: unknown;
  items: InvoiceLine[];
  payments: InvoicePayment[];
  returns: InvoiceReturn[];
  /** Preview answers only, when the customer has a credit position. */
  customerBalance?: Decimal | null;
  creditLimit?: Decimal | null;
  creditAvailable?: Decimal | null;
}

/** The name the service gives an unnamed walk-in buyer. */
export const CASH_CUSTOMER = 'Cash customer';
