// Test support: the purchase screens inside the whole client, against a loopback service that
// answers the reads every purchase screen makes with the records below.
import userEvent from '@testing-library/user-event';
import { startApp } from '../../test/startApp';
import { pathOf, type Answer, type ReceivedRequest } from '../../test/loopbackService';
import type { PurchaseInvoice, PurchaseInvoiceDetail, PurchaseInvoiceLine } from './types';

export type Override = (request: ReceivedRequest) => Answer | undefined;

export const paged = <Item>(items: Item[], page = 0, totalPages = 1, totalItems = items.length) => ({
  items,
  page,
  totalPages,
  totalItems,
});

export const LOOKUPS = {
  branches: [{ id: 'b1', code: 'HQ', name: 'Head office' }],
  warehouses: [
    { id: 'w1', code: 'MAIN', name: 'Main store', branchId: 'b1' },
    { id: 'w2', code: 'COLD', name: 'Cold room', branchId: 'b1' },
  ],
  manufacturers: [],
  categories: [],
  dosageForms: [],
  schedules: [],
  taxProfiles: [],
  units: [],
  priceLists: [],
  customerTypes: [],
};

export const SUPPLIERS = [
  { id: 's1', code: 'S00001', name: 'Karnataka Pharma' },
  { id: 's2', code: 'S00002', name: 'Mysore Drug House' },
];

const packing = (id: string, label: string, unitsPerPack: number, isDefaultPurchase: boolean) => ({
  id,
  unitCode: label.toUpperCase(),
  label,
  unitsPerPack,
  isPriceUnit: label === 'Strip',
  isDefaultSale: label === 'Strip',
  isDefaultPurchase,
});

export const PRODUCTS = [
  { id: 'p1', code: 'P00001', name: 'Dolo 650', strength: '650 mg', manufacturerName: 'Micro Labs', mrp: '30.00' },
  { id: 'p2', code: 'P00002', name: 'Crocin', strength: null, manufacturerName: 'GSK', mrp: '20.00' },
];

export const ENVELOPES: Record<string, unknown> = {
  p1: {
    product: PRODUCTS[0],
    packings: [packing('k-tab', 'Tablet', 1, false), packing('k-strip', 'Strip', 15, false), packing('k-box', 'Box', 150, true)],
    barcodes: [],
  },
  p2: { product: PRODUCTS[1], packings: [packing('k2-strip', 'Strip', 10, false)], barcodes: [] },
};

export function purchaseLine(extra: Partial<PurchaseInvoiceLine> = {}): PurchaseInvoiceLine {
  return {
    id: 'l1',
    productId: 'p1',
    productName: 'Dolo 650',
    packingId: 'k-box',
    packingLabel: 'Box',
    purchaseOrderItemId: null,
    batchNo: 'DL2603',
    mfgDate: '2026-01-01',
    expiryDate: '2028-01-31',
    mrp: '30.00',
    quantity: '10',
    freeQuantity: null,
    rate: '100.00',
    discountPct: null,
    taxableAmount: '1000.00',
    cgstAmount: '25.00',
    sgstAmount: '25.00',
    igstAmount: '0.00',
    cessAmount: '0.00',
    lineTotal: '1050.00',
    baseQuantity: '1500',
    returnedBaseQuantity: '0',
    ...extra,
  };
}

export function purchaseInvoice(extra: Partial<PurchaseInvoice> = {}): PurchaseInvoice {
  return {
    id: 'd1',
    status: 'DRAFT',
    documentNo: null,
    grnNo: null,
    supplierId: 's1',
    supplierName: 'Karnataka Pharma',
    warehouseId: 'w1',
    warehouseCode: 'MAIN',
    purchaseOrderId: null,
    supplierInvoiceNo: 'KP/100',
    supplierInvoiceDate: '2026-03-05',
    receivedDate: '2026-03-06',
    supplierInvoiceTotal: null,
    notes: null,
    version: 3,
    grossAmount: '1000.00',
    discountAmount: '0.00',
    taxableAmount: '1000.00',
    isInterstate: false,
    igstAmount: '0.00',
    cgstAmount: '25.00',
    sgstAmount: '25.00',
    cessAmount: '0.00',
    roundOff: '0.00',
    totalAmount: '1050.00',
    ...extra,
  };
}

export const detailOf = (invoice: PurchaseInvoice, items: PurchaseInvoiceLine[] = [purchaseLine()]): PurchaseInvoiceDetail => ({
  invoice,
  items,
});

/** The reads every purchase screen may make: lookups, suppliers, products. */
export function answerReads(request: ReceivedRequest): Answer | undefined {
  if (request.method !== 'GET') return undefined;
  const path = pathOf(request);
  if (path === '/lookups') return { status: 200, body: LOOKUPS };
  if (path === '/suppliers') return { status: 200, body: paged(SUPPLIERS) };
  if (path === '/products') {
    const q = (request.query.q ?? '').toLowerCase();
    return { status: 200, body: paged(PRODUCTS.filter((product) => product.name.toLowerCase().includes(q))) };
  }
  const product = /^\/products\/(\w+)$/.exec(path)?.[1];
  if (product !== undefined && ENVELOPES[product] !== undefined) return { status: 200, body: ENVELOPES[product] };
  return undefined;
}

/** The client on `path`, signed in with `permissions`; `override` answers first. */
export async function openPurchases(path: string, permissions: string[], override?: Override) {
  const started = await startApp({ path, permissions, answer: (request) => override?.(request) ?? answerReads(request) });
  const sent = (method: string, path: string) =>
    started.service.received.filter((request) => request.method === method && pathOf(request) === path);
  return { ...started, user: userEvent.setup(), sent };
}

const escaped = (text: string) => text.replace(/[.*+?^${}()|[\]\\]/g, '\\$&');
/** A field by its label, whether or not the label carries the required-field asterisk. */
export const labelled = (label: string) => new RegExp(`^${escaped(label)}\\*?$`);
