// Test support: the records the sales pages are tested with, and a service that answers them.
import type { Answer, ReceivedRequest } from '../../test/loopbackService';
import type { InvoiceLine, SalesInvoice } from './types';
import { pathOf } from '../../test/loopbackService';

export const LOOKUPS = {
  branches: [{ id: 'b1', code: 'HQ', name: 'Head office' }],
  warehouses: [{ id: 'w1', code: 'MAIN', name: 'Main store', branchId: 'b1' }],
  manufacturers: [],
  categories: [],
  dosageForms: [],
  schedules: [],
  taxProfiles: [],
  units: [],
  priceLists: [],
  customerTypes: [],
};

export const CUSTOMERS = [
  { id: 'c1', code: 'C-001', name: 'Asha Medicals', stateCode: '29' },
  { id: 'c2', code: 'C-002', name: 'Bharat Chemists', stateCode: '' },
];

export const PRODUCT = {
  id: 'p1',
  code: 'P-0001',
  name: 'Dolo 650',
  strength: '650 mg',
  manufacturerName: 'Micro Labs',
  mrp: '30.00',
};

const packing = (id: string, label: string, isDefaultSale: boolean) => ({
  id,
  unitCode: label.toUpperCase(),
  label,
  unitsPerPack: label === 'Strip' ? 15 : 1,
  isPriceUnit: label === 'Strip',
  isDefaultSale,
  isDefaultPurchase: false,
});

export const ENVELOPE = {
  product: { ...PRODUCT },
  packings: [packing('k-tab', 'Tablet', false), packing('k-strip', 'Strip', true)],
  barcodes: [],
};

export const BATCHES = [
  { warehouseId: 'w1', warehouse: 'Main store', batchId: 'b-0', batchNo: 'DL100', expiryDate: '2026-12-31', onHand: '50', reserved: '0', available: '50', status: 'ACTIVE' },
  { warehouseId: 'w1', warehouse: 'Main store', batchId: 'b-1', batchNo: 'DL101', expiryDate: '2027-01-31', onHand: '300', reserved: '0', available: '300', status: 'ACTIVE' },
  { warehouseId: 'w1', warehouse: 'Main store', batchId: 'b-2', batchNo: 'DL102', expiryDate: '2027-06-30', onHand: '0', reserved: '0', available: '0', status: 'ACTIVE' },
  { warehouseId: 'w1', warehouse: 'Main store', batchId: 'b-3', batchNo: 'DL103', expiryDate: '2027-09-30', onHand: '90', reserved: '0', available: '90', status: 'QUARANTINED' },
];

export function invoiceLine(extra: Partial<InvoiceLine> = {}): InvoiceLine {
  return {
    productId: 'p1',
    productName: 'Dolo 650',
    packingId: 'k-strip',
    packingLabel: 'Strip',
    batchNo: 'DL101',
    expiryDate: '2027-01-31',
    mrp: '30.00',
    quantity: '1',
    freeQuantity: '0',
    baseQuantity: '15',
    freeBaseQuantity: '0',
    rate: '100.00',
    discountPct: '0',
    schemeId: null,
    taxableAmount: '105.36',
    cgstAmount: '6.32',
    sgstAmount: '6.32',
    igstAmount: '0.00',
    cessAmount: '0.00',
    lineTotal: '118.00',
    ...extra,
  };
}

/** An invoice (or preview answer) totalling `total`. */
export function invoice(total: string, extra: Partial<SalesInvoice> = {}): SalesInvoice {
  return {
    id: 'i9',
    documentNo: null,
    invoiceType: 'WHOLESALE',
    status: 'DRAFT',
    paymentStatus: 'UNPAID',
    warehouseId: 'w1',
    warehouseCode: 'MAIN',
    customerId: 'c1',
    customerName: 'Asha Medicals',
    customerPhone: null,
    customerGstin: null,
    customerDlNo: null,
    customerAddress: null,
    customerState: 'Karnataka',
    customerStateCode: '29',
    isInterstate: false,
    invoiceDate: '2026-03-05',
    dueDate: null,
    notes: null,
    whatsappPreference: 'DEFAULT',
    version: 1,
    grossAmount: total,
    discountAmount: '0.00',
    taxableAmount: total,
    cgstAmount: '0.00',
    sgstAmount: '0.00',
    igstAmount: '0.00',
    cessAmount: '0.00',
    roundOff: '0.00',
    totalAmount: total,
    pricesIncludeTax: false,
    amountPaid: '0.00',
    amountCredited: '0.00',
    outstanding: total,
    cancelReason: null,
    sellerSnapshot: null,
    items: [invoiceLine({ lineTotal: total })],
    payments: [],
    returns: [],
    ...extra,
  };
}

export const queryOf = (request: ReceivedRequest) => new URLSearchParams(request.path.split('?')[1] ?? '');

const paged = (items: unknown[]) => ({ items, page: 0, totalPages: 1, totalItems: items.length });

/** The reads every editor makes. */
export function answerReads(request: ReceivedRequest): Answer | undefined {
  if (request.method !== 'GET') return undefined;
  const path = pathOf(request);
  if (path === '/lookups') return { status: 200, body: LOOKUPS };
  if (path === '/customers') return { status: 200, body: paged(CUSTOMERS) };
  if (path === '/products') return { status: 200, body: paged([PRODUCT]) };
  if (path === '/products/p1') return { status: 200, body: ENVELOPE };
  if (path === '/inventory/stock/p1') return { status: 200, body: BATCHES };
  return undefined;
}

export { pathOf };
