/** Purchase records as the service sends them. Decimals arrive as text (or JSON numbers). */

export type Decimal = string | number;

export type DocumentStatus = 'DRAFT' | 'POSTED' | 'CANCELLED';
export const DOCUMENT_STATUSES: readonly DocumentStatus[] = ['DRAFT', 'POSTED', 'CANCELLED'];

export type OrderStatus = 'DRAFT' | 'APPROVED' | 'PARTIALLY_RECEIVED' | 'RECEIVED' | 'CLOSED' | 'CANCELLED';
export const ORDER_STATUSES: readonly OrderStatus[] = ['DRAFT', 'APPROVED', 'PARTIALLY_RECEIVED', 'RECEIVED', 'CLOSED', 'CANCELLED'];

export const PAYMENT_MODES = ['CASH', 'UPI', 'CARD', 'BANK', 'CHEQUE'] as const;
export type PaymentMode = (typeof PAYMENT_MODES)[number];

/** A row of the purchase invoice register. */
export interface PurchaseInvoiceRow {
  id: string;
  /** Null (or empty) until the invoice is posted. */
  documentNo: string | null;
  supplierInvoiceDate: string;
  supplierInvoiceNo: string;
  supplierName: string;
  warehouseCode: string;
  totalAmount: Decimal;
  status: DocumentStatus;
}

/** The header of a purchase invoice, with the service's figures. */
export interface PurchaseInvoice {
  id: string;
  status: DocumentStatus;
  documentNo: string | null;
  grnNo: string | null;
  supplierId: string;
  supplierName: string;
  warehouseId: string;
  warehouseCode?: string;
  purchaseOrderId: string | null;
  supplierInvoiceNo: string;
  supplierInvoiceDate: string;
  receivedDate: string | null;
  supplierInvoiceTotal: Decimal | null;
  notes: string | null;
  version: number | string;
  grossAmount: Decimal;
  discountAmount: Decimal;
  taxableAmount: Decimal;
  isInterstate: boolean;
  igstAmount: Decimal;
  cgstAmount: Decimal;
  sgstAmount: Decimal;
  cessAmount: Decimal;
  roundOff: Decimal;
  totalAmount: Decimal;
}

export interface PurchaseInvoiceLine {
  id: string;
  productId: string;
  productName: string;
  packingId: string | null;
  packingLabel: string | null;
  purchaseOrderItemId: string | null;
  batchNo: string;
  mfgDate: string | null;
  expiryDate: string;
  mrp: Decimal;
  quantity: Decimal;
  freeQuantity: Decimal | null;
  rate: Decimal;
  discountPct: Decimal | null;
  taxableAmount: Decimal;
  cgstAmount: Decimal;
  sgstAmount: Decimal;
  igstAmount: Decimal;
  cessAmount: Decimal;
  lineTotal: Decimal;
  baseQuantity: Decimal;
  returnedBaseQuantity: Decimal | null;
}

/** GET /purchase-invoices/{id}, and what a save answers. */
export interface PurchaseInvoiceDetail {
  invoice: PurchaseInvoice;
  items: PurchaseInvoiceLine[];
}

export interface PurchaseOrderLine {
  id: string;
  productId: string;
  productName: string;
  packingId: string | null;
  quantity: Decimal;
  freeQuantity: Decimal | null;
  rate: Decimal | null;
  receivedQuantity: Decimal;
}

export interface PurchaseOrderRow {
  id: string;
  orderNo: string;
  orderDate: string;
  supplierName: string;
  warehouseCode: string;
  estimatedTotal: Decimal;
  status: OrderStatus;
}

export interface PurchaseOrder extends PurchaseOrderRow {
  supplierId: string;
  warehouseId: string;
  expectedDate: string | null;
  notes: string | null;
  version: number | string;
  items: PurchaseOrderLine[];
}

export interface PurchaseReturnItem {
  id: string;
  productName: string;
  batchNo: string;
  baseQuantity: Decimal;
  taxableAmount: Decimal;
  taxAmount: Decimal;
}

export interface PurchaseReturn {
  id: string;
  documentNo: string;
  returnDate: string;
  purchaseInvoiceNo: string;
  supplierName: string;
  reason: string;
  totalAmount: Decimal;
  items?: PurchaseReturnItem[];
}

export interface SupplierPaymentAllocation {
  purchaseInvoiceId: string;
  documentNo: string;
  supplierInvoiceNo: string;
  amount: Decimal;
}

export interface SupplierPayment {
  id: string;
  documentNo: string;
  paymentDate: string;
  supplierName: string;
  mode: PaymentMode | string;
  referenceNo: string | null;
  accountName: string;
  amount: Decimal;
  allocatedAmount: Decimal;
  notes: string | null;
  allocations?: SupplierPaymentAllocation[];
}

/** An element of GET /suppliers/{id}/outstanding-invoices. */
export interface OutstandingPurchaseInvoice {
  id: string;
  documentNo: string;
  supplierInvoiceNo: string;
  supplierInvoiceDate: string;
  outstanding: Decimal;
}

/** A ledger account, as far as choosing the account a payment leaves from needs it. */
export interface LedgerAccount {
  id: string;
  name: string;
  accountGroup: string;
  status: string;
}
