/** Decimal figures as the service sends them: exact text (numbers accepted too). */
export type Decimal = string | number;

export type BatchStatus = 'ACTIVE' | 'QUARANTINED' | 'BLOCKED';

export const BATCH_STATUS_LABELS: Record<BatchStatus, string> = {
  ACTIVE: 'Active (sellable)',
  QUARANTINED: 'Quarantined',
  BLOCKED: 'Blocked',
};

/** One product in the stock list; quantities in its base unit. */
export interface StockRow {
  productId: string;
  code: string;
  name: string;
  strength: string | null;
  onHand: Decimal;
  reserved: Decimal;
  available: Decimal;
  baseUnit: string;
  reorderLevel: Decimal | null;
  nearestExpiry: string | null;
}

/** A batch of GET /inventory/batches. */
export interface BatchRow {
  id: string;
  batchNo: string;
  expiryDate: string;
  mrp: Decimal;
  landedCost: Decimal;
  onHand: Decimal;
  status: BatchStatus;
  statusReason: string | null;
  version: number;
}

export interface PurchaseHistoryRow {
  date: string;
  supplierName: string;
  batchNo: string;
  quantity: Decimal;
  packing: string;
  freeQuantity: Decimal | null;
  rate: Decimal;
  discountPct: Decimal | null;
  mrp: Decimal;
}

export const MOVEMENT_TYPES = [
  'PURCHASE_RECEIPT',
  'PURCHASE_RETURN',
  'SALES_ISSUE',
  'SALES_RETURN',
  'TRANSFER_OUT',
  'TRANSFER_IN',
  'STOCK_ADJUSTMENT',
  'OPENING_STOCK',
  'RESERVATION',
  'RESERVATION_RELEASE',
] as const;
export type MovementType = (typeof MOVEMENT_TYPES)[number];

export interface Movement {
  id: string;
  createdAt: string;
  movementType: MovementType;
  referenceNo: string | null;
  productName: string;
  batchNo: string;
  warehouse: string;
  quantity: Decimal;
  unitCost: Decimal;
}

export type AlertStatus = 'OPEN' | 'ACKNOWLEDGED' | 'RESOLVED';

export interface ExpiryAlert {
  id: string;
  alertType: string;
  productName: string;
  batchNo: string;
  warehouse: string;
  expiryDate: string;
  daysLeft: number | null;
  quantity: Decimal;
  status: AlertStatus;
}

export interface Reconciliation {
  reconciled: boolean;
  mismatches: unknown[];
}

export interface StockTransfer {
  id: string;
  documentNo: string;
  transferDate: string;
  status: string;
  fromWarehouse: string;
  toWarehouse: string;
  notes: string | null;
  lineCount?: number;
  items?: Array<{ id: string; productName: string; batchNo: string; expiryDate: string; baseQuantity: Decimal; baseUnit: string }>;
}

export interface StockAdjustment {
  id: string;
  documentNo: string;
  adjustmentDate: string;
  adjustmentType: string;
  warehouse: string;
  reason: string;
  lineCount?: number;
  items?: Array<{ id: string; productName: string; batchNo: string; expiryDate: string; quantity: Decimal; unitCost: Decimal }>;
}

export interface CountItem {
  batchId: string;
  productName: string;
  batchNo: string;
  expiryDate: string;
  systemQuantity: Decimal;
  countedQuantity: Decimal | null;
}

export interface StockCount {
  id: string;
  documentNo: string;
  countDate: string;
  warehouse: string;
  status: string;
  lineCount?: number;
  items?: CountItem[];
}
