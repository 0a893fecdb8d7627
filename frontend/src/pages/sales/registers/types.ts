import type { Decimal, DocumentStatus, InvoiceType, PaymentMode, PaymentStatus } from '../types';

/** A row of the sales invoice register. */
export interface SalesInvoiceRow {
  id: string;
  /** Null on a draft. */
  documentNo: string | null;
  invoiceDate: string;
  customerName: string;
  invoiceType: InvoiceType;
  totalAmount: Decimal;
  outstanding: Decimal;
  status: DocumentStatus;
  paymentStatus: PaymentStatus;
}

export interface ReceiptAllocation {
  salesInvoiceId: string;
  invoiceNo: string | null;
  invoiceDate: string;
  amount: Decimal;
}

/** A receipt as listed; the detail adds its allocations. */
export interface Receipt {
  id: string;
  documentNo: string;
  receiptDate: string;
  /** Null for a walk-in receipt. */
  customerId: string | null;
  customerName: string | null;
  mode: PaymentMode | string;
  referenceNo: string | null;
  amount: Decimal;
  allocatedAmount: Decimal;
  allocations?: ReceiptAllocation[];
}

export interface SalesReturnItem {
  id: string;
  productName: string;
  batchNo: string | null;
  baseQuantity: Decimal;
  resaleable: boolean;
  /** False for a resaleable item that could not go back (expired by the return date). */
  restocked?: boolean;
  inspectionNote: string | null;
  taxableAmount: Decimal;
  taxAmount: Decimal;
}

/** A sales return and its credit note as listed; the detail adds its items. */
export interface SalesReturn {
  id: string;
  documentNo: string;
  creditNoteNo: string;
  returnDate: string;
  invoiceNo: string;
  customerName: string;
  reason: string;
  totalAmount: Decimal;
  appliedToInvoice?: Decimal;
  refundAmount: Decimal;
  refundMode: PaymentMode | string | null;
  items?: SalesReturnItem[];
}

/** One line of a customer's statement, with the running balance after it. */
export interface StatementEntry {
  id: string;
  entryDate: string;
  entryType: string;
  documentNo: string | null;
  debit: Decimal;
  credit: Decimal;
  balance: Decimal;
}
