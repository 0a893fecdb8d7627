import {
  compareUnits,
  MONEY_SCALE,
  paiseOf,
  QUANTITY_SCALE,
  sumUnits,
  thousandthsOf,
  unitsToNumber,
  unitsToPlainText,
} from '../../core/money';
import type { Packing } from '../masters';
import {
  CASH_CUSTOMER,
  type InvoiceLine,
  type InvoiceType,
  type PaymentMode,
  type SalesInvoice,
  type WhatsappPreference,
} from './types';

/** The bill being edited. Every figure is the text the user typed; empty means "automatic". */
export interface EditorHeader {
  invoiceType: InvoiceType;
  warehouseId: string;
  customerId: string;
  customerName: string;
  customerPhone: string;
  invoiceDate: string;
  notes: string;
  /** Concurrency token of a reopened draft; null for a new invoice. */
  version: number | string | null;
  /** Empty: not chosen, sent as DEFAULT. */
  whatsappPreference: WhatsappPreference | '';
  /** A retail bill's prescriber, asked for when it sells a Schedule H1 or X drug. */
  prescriberName?: string;
  prescriberRegNo?: string;
}

export interface EditorLine {
  /** The line's own name on screen, kept through every change: the key its row renders under. */
  key: string;
  productId: string;
  productName: string;
  packings: Packing[];
  packingId: string;
  quantity: string;
  freeQuantity: string;
  batchId: string;
  rate: string;
  discountPct: string;
  /** A Schedule H1 or X drug: the bill then asks for its prescriber. */
  scheduled?: boolean;
}

export interface PaymentRow {
  mode: PaymentMode;
  amount: string;
  referenceNo: string;
}

export interface SalesRequestItem {
  productId: string;
  packingId: string | null;
  batchId: string | null;
  quantity: string;
  freeQuantity: string | null;
  rate: string | null;
  discountPct: string | null;
}

export interface SalesRequestPayment {
  mode: PaymentMode;
  amount: string;
  referenceNo: string | null;
}

export interface SalesRequest {
  invoiceType: InvoiceType;
  warehouseId: string;
  customerId: string | null;
  customerName: string | null;
  customerPhone: string | null;
  invoiceDate: string | null;
  notes: string | null;
  prescriberName?: string | null;
  prescriberRegNo?: string | null;
  version?: number | string;
  whatsappPreference: WhatsappPreference;
  post: boolean;
  items: SalesRequestItem[];
  payments: SalesRequestPayment[];
}

export function trimmedOrNull(text: string): string | null {
  const trimmed = text.trim();
  return trimmed === '' ? null : trimmed;
}

/** The typed text as a number; null when it is blank or not a number. */
export function numberOf(text: string): number | null {
  const trimmed = text.trim();
  if (trimmed === '') return null;
  const value = Number(trimmed);
  return Number.isFinite(value) ? value : null;
}

const isPositive = (text: string) => (numberOf(text) ?? 0) > 0;

export function newHeader(invoiceType: InvoiceType, invoiceDate: string): EditorHeader {
  return {
    invoiceType,
    warehouseId: '',
    customerId: '',
    customerName: '',
    customerPhone: '',
    invoiceDate,
    notes: '',
    version: null,
    whatsappPreference: '',
  };
}

export const newPaymentRow = (mode: PaymentMode = 'CASH'): PaymentRow => ({ mode, amount: '', referenceNo: '' });

let lastLineKey = 0;
const nextLineKey = () => `line-${++lastLineKey}`;

export function newLine(productId: string, productName: string, packings: Packing[]): EditorLine {
  const chosen = packings.find((packing) => packing.isDefaultSale) ?? packings[0];
  return {
    key: nextLineKey(),
    productId,
    productName,
    packings,
    packingId: chosen?.id ?? '',
    quantity: '1',
    freeQuantity: '',
    batchId: '',
    rate: '',
    discountPct: '',
  };
}

/** The body that previews, saves and posts a bill. */
export function toSalesRequest(header: EditorHeader, lines: EditorLine[], payments: PaymentRow[], post: boolean): SalesRequest {
  const retail = header.invoiceType === 'RETAIL';
  return {
    invoiceType: header.invoiceType,
    warehouseId: header.warehouseId,
    customerId: retail ? null : trimmedOrNull(header.customerId),
    customerName: retail ? trimmedOrNull(header.customerName) : null,
    customerPhone: retail ? trimmedOrNull(header.customerPhone) : null,
    invoiceDate: trimmedOrNull(header.invoiceDate),
    notes: trimmedOrNull(header.notes),
    ...(retail &&
      asksPrescriber(lines) && {
        prescriberName: trimmedOrNull(header.prescriberName ?? ''),
        prescriberRegNo: trimmedOrNull(header.prescriberRegNo ?? ''),
      }),
    ...(header.version !== null && { version: header.version }),
    whatsappPreference: header.whatsappPreference === '' ? 'DEFAULT' : header.whatsappPreference,
    post,
    items: lines.map((line) => ({
      productId: line.productId,
      packingId: line.packingId === '' ? null : line.packingId,
      batchId: line.batchId === '' ? null : line.batchId,
      quantity: line.quantity.trim(),
      freeQuantity: trimmedOrNull(line.freeQuantity),
      rate: trimmedOrNull(line.rate),
      discountPct: trimmedOrNull(line.discountPct),
    })),
    payments: payments
      .filter((row) => isPositive(row.amount))
      .map((row) => ({ mode: row.mode, amount: row.amount.trim(), referenceNo: trimmedOrNull(row.referenceNo) })),
  };
}

/** A bill the service can price: warehouse, lines with real quantities and, wholesale, a customer. */
export function isReady(header: EditorHeader, lines: EditorLine[]): boolean {
  return (
    header.warehouseId !== '' &&
    lines.length > 0 &&
    lines.every((line) => isPositive(line.quantity)) &&
    (header.invoiceType === 'RETAIL' || header.customerId.trim() !== '')
  );
}

/** Money added in whole paise, so that 0.1 + 0.2 is 0.30. */
export function addMoney(values: Array<number | string | null | undefined>): number {
  return unitsToNumber(sumUnits(values, MONEY_SCALE), MONEY_SCALE);
}

/** What the payment rows add up to; an amount that is not a number counts as 0. */
export function paidAmount(payments: PaymentRow[]): number {
  return addMoney(payments.map((row) => row.amount));
}

/** Compares amounts to the paisa: negative, 0 or positive like a sort comparator. */
export function compareMoney(a: number, b: number): number {
  return compareUnits(paiseOf(a), paiseOf(b));
}

/** A walk-in buyer pays the whole bill at the counter. */
export function isRetailShort(invoiceType: InvoiceType, payments: PaymentRow[], total: number | null): boolean {
  return invoiceType === 'RETAIL' && total !== null && compareMoney(paidAmount(payments), total) < 0;
}

/** A bill with a Schedule H1 or X line asks for the prescriber (retail bills only). */
export function asksPrescriber(lines: EditorLine[]): boolean {
  return lines.some((line) => line.scheduled === true);
}

/** The header of a reopened draft. An unnamed walk-in buyer comes back with an empty name. */
export function headerFromDraft(draft: SalesInvoice): EditorHeader {
  const retail = draft.invoiceType === 'RETAIL';
  const name = retail && draft.customerName !== CASH_CUSTOMER ? (draft.customerName ?? '') : '';
  return {
    invoiceType: draft.invoiceType,
    warehouseId: draft.warehouseId ?? '',
    customerId: draft.customerId ?? '',
    customerName: name,
    customerPhone: draft.customerPhone ?? '',
    invoiceDate: draft.invoiceDate ?? '',
    notes: draft.notes ?? '',
    version: draft.version,
    whatsappPreference: draft.whatsappPreference ?? '',
    ...(draft.prescriberName && { prescriberName: draft.prescriberName }),
    ...(draft.prescriberRegNo && { prescriberRegNo: draft.prescriberRegNo }),
  };
}

function sumQuantities(a: string, b: number | string): string {
  return unitsToPlainText(thousandthsOf(a) + thousandthsOf(b), QUANTITY_SCALE);
}

/**
 * The draft's service lines back as editor lines: the service splits a line over batches, so
 * lines of one product and pack become one line again, in order of first appearance. Everything
 * but the quantity starts automatic so the bill is priced afresh. Packs are filled in later;
 * until then each line knows only its own pack.
 */
export function linesFromDraft(items: InvoiceLine[]): EditorLine[] {
  const merged: EditorLine[] = [];
  const index = new Map<string, number>();
  for (const item of items) {
    const packingId = item.packingId ?? '';
    const key = `${item.productId}\u0000${packingId}`;
    const at = index.get(key);
    if (at !== undefined) {
      const line = merged[at]!;
      merged[at] = { ...line, quantity: sumQuantities(line.quantity, item.quantity) };
      continue;
    }
    index.set(key, merged.length);
    const ownPack: Packing[] =
      packingId === ''
        ? []
        : [
            {
              id: packingId,
              unitCode: '',
              label: item.packingLabel ?? '',
              unitsPerPack: 1,
              isPriceUnit: false,
              isDefaultSale: false,
              isDefaultPurchase: false,
            },
          ];
    merged.push({
      key: nextLineKey(),
      productId: item.productId,
      productName: item.productName,
      packings: ownPack,
      packingId,
      quantity: sumQuantities('0', item.quantity),
      freeQuantity: '',
      batchId: '',
      rate: '',
      discountPct: '',
    });
  }
  return merged;
}
