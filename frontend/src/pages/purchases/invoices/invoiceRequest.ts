import type { Packing } from '../../masters';
import { asText, difference, exactText, trimmedOrNull } from '../../../core/money';
import type { PurchaseInvoice, PurchaseInvoiceLine, PurchaseOrder } from '../types';

/** The invoice header being edited: every field as text, blank meaning not given. */
export interface InvoiceHeader {
  warehouseId: string;
  supplierId: string;
  purchaseOrderId: string;
  supplierInvoiceNo: string;
  supplierInvoiceDate: string;
  receivedDate: string;
  supplierInvoiceTotal: string;
  notes: string;
  /** The stored draft's version; null for a new invoice. */
  version: number | string | null;
}

/** One line as typed, with the packs its product offers. */
export interface InvoiceLineInput {
  productId: string;
  productName: string;
  packings: Packing[];
  /** Blank: no pack chosen. */
  packingId: string;
  /** Blank: not ordered on a purchase order line. */
  purchaseOrderItemId: string;
  batchNo: string;
  /** The first day of the manufacturing month, or blank. */
  mfgDate: string;
  expiryDate: string;
  mrp: string;
  quantity: string;
  freeQuantity: string;
  rate: string;
  discountPct: string;
}

export interface InvoiceRequestItem {
  productId: string;
  packingId: string | null;
  purchaseOrderItemId: string | null;
  batchNo: string;
  mfgDate: string | null;
  expiryDate: string;
  mrp: string;
  quantity: string;
  freeQuantity: string | null;
  rate: string;
  discountPct: string | null;
}

export interface InvoiceRequest {
  warehouseId: string;
  supplierId: string;
  purchaseOrderId: string | null;
  supplierInvoiceNo: string;
  supplierInvoiceDate: string;
  receivedDate: string | null;
  supplierInvoiceTotal: string | null;
  notes: string | null;
  version?: number | string;
  items: InvoiceRequestItem[];
}

/** A new invoice: blank but for the bill date and the date received, both today. */
export function newHeader(today: string): InvoiceHeader {
  return {
    warehouseId: '',
    supplierId: '',
    purchaseOrderId: '',
    supplierInvoiceNo: '',
    supplierInvoiceDate: today,
    receivedDate: today,
    supplierInvoiceTotal: '',
    notes: '',
    version: null,
  };
}

export function headerFromInvoice(invoice: PurchaseInvoice): InvoiceHeader {
  return {
    warehouseId: asText(invoice.warehouseId),
    supplierId: asText(invoice.supplierId),
    purchaseOrderId: asText(invoice.purchaseOrderId),
    supplierInvoiceNo: asText(invoice.supplierInvoiceNo),
    supplierInvoiceDate: asText(invoice.supplierInvoiceDate),
    receivedDate: asText(invoice.receivedDate),
    supplierInvoiceTotal: asText(invoice.supplierInvoiceTotal),
    notes: asText(invoice.notes),
    version: invoice.version,
  };
}

/** The stored lines as the editor holds them, each with its product's packs. */
export function linesFromInvoice(items: readonly PurchaseInvoiceLine[], packs: ReadonlyMap<string, Packing[]>): InvoiceLineInput[] {
  return items.map((item) => ({
    productId: item.productId,
    productName: item.productName,
    packings: packs.get(item.productId) ?? [],
    packingId: asText(item.packingId),
    purchaseOrderItemId: asText(item.purchaseOrderItemId),
    batchNo: asText(item.batchNo),
    mfgDate: asText(item.mfgDate),
    expiryDate: asText(item.expiryDate),
    mrp: asText(item.mrp),
    quantity: asText(item.quantity),
    freeQuantity: asText(item.freeQuantity),
    rate: asText(item.rate),
    discountPct: asText(item.discountPct),
  }));
}

/** The pack a purchase is counted in unless the user picks another. */
export function defaultPurchasePack(packings: readonly Packing[]): string {
  const chosen = packings.find((packing) => packing.isDefaultPurchase) ?? packings[0];
  return asText(chosen?.id);
}

const blankLine = {
  purchaseOrderItemId: '',
  batchNo: '',
  mfgDate: '',
  expiryDate: '',
  mrp: '',
  freeQuantity: '',
  rate: '',
  discountPct: '',
};

/** A product added from the picker: one of its default pack, MRP from the product. */
export function newLine(
  product: { id: string; name: string; mrp: string | number | null },
  packings: Packing[],
): InvoiceLineInput {
  return {
    ...blankLine,
    productId: product.id,
    productName: product.name,
    packings,
    packingId: defaultPurchasePack(packings),
    quantity: '1',
    mrp: asText(product.mrp),
  };
}

/** The order lines still to arrive: ordered more than received so far. */
export const pendingOrderLines = (order: Pick<PurchaseOrder, 'items'>) =>
  order.items.filter((item) => difference(item.quantity, item.receivedQuantity) > 0n);

/** One editor line per pending order line, for the quantity still to come at the order's rate. */
export function linesFromOrder(order: Pick<PurchaseOrder, 'items'>, packs: ReadonlyMap<string, Packing[]>): InvoiceLineInput[] {
  return pendingOrderLines(order).map((item) => ({
    ...blankLine,
    productId: item.productId,
    productName: item.productName,
    packings: packs.get(item.productId) ?? [],
    packingId: asText(item.packingId),
    purchaseOrderItemId: item.id,
    quantity: exactText(difference(item.quantity, item.receivedQuantity)),
    rate: asText(item.rate),
  }));
}

const FULL_DATE = /^\d{4}-\d{2}-\d{2}$/;
const FULL_MONTH = /^\d{4}-\d{2}$/;

/**
 * "2026-03" from a stored manufacturing date, for the month picker. A webview without a month
 * picker shows a text box instead; what is typed there stays as typed until it is a month.
 */
export const mfgMonth = (mfgDate: string): string => (FULL_DATE.test(mfgDate) ? mfgDate.slice(0, 7) : mfgDate);

/** A picked month is stored as its first day; a cleared picker as blank. */
export function mfgDateOf(month: string): string {
  if (month.trim() === '') return '';
  return FULL_MONTH.test(month) ? `${month}-01` : month;
}

const present = (text: string) => text.trim() !== '';

/** Presence only: the figures themselves are judged by the service when it saves. */
function lineComplete(line: InvoiceLineInput): boolean {
  return present(line.batchNo) && line.expiryDate !== '' && present(line.mrp) && present(line.quantity) && present(line.rate);
}

/** Whether "Save draft" may send the invoice. */
export function canSaveDraft(header: InvoiceHeader, lines: readonly InvoiceLineInput[]): boolean {
  return (
    header.warehouseId !== '' &&
    header.supplierId !== '' &&
    present(header.supplierInvoiceNo) &&
    header.supplierInvoiceDate !== '' &&
    lines.length > 0 &&
    lines.every(lineComplete)
  );
}

/** The body of a save, lines in their on-screen order. */
export function toInvoiceRequest(header: InvoiceHeader, lines: readonly InvoiceLineInput[]): InvoiceRequest {
  return {
    warehouseId: header.warehouseId,
    supplierId: header.supplierId,
    purchaseOrderId: trimmedOrNull(header.purchaseOrderId),
    supplierInvoiceNo: header.supplierInvoiceNo.trim(),
    supplierInvoiceDate: header.supplierInvoiceDate,
    receivedDate: trimmedOrNull(header.receivedDate),
    supplierInvoiceTotal: trimmedOrNull(header.supplierInvoiceTotal),
    notes: trimmedOrNull(header.notes),
    ...(header.version !== null && { version: header.version }),
    items: lines.map((line) => ({
      productId: line.productId,
      packingId: trimmedOrNull(line.packingId),
      purchaseOrderItemId: trimmedOrNull(line.purchaseOrderItemId),
      batchNo: line.batchNo.trim(),
      mfgDate: trimmedOrNull(line.mfgDate),
      expiryDate: line.expiryDate,
      mrp: line.mrp.trim(),
      quantity: line.quantity.trim(),
      freeQuantity: trimmedOrNull(line.freeQuantity),
      rate: line.rate.trim(),
      discountPct: trimmedOrNull(line.discountPct),
    })),
  };
}
