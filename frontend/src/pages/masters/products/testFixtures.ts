// Test support: the records and reference lists the product pages are tested with.
import type { Answer } from '../../../test/loopbackService';
import type { ProductEnvelope, ProductRow, Scheme } from './types';
import { pathOf, queryOf } from '../../../test/loopbackService';

export const LOOKUPS = {
  branches: [],
  warehouses: [],
  manufacturers: [
    { id: 'm1', name: 'Cipla' },
    { id: 'm2', name: 'Sun Pharma' },
  ],
  categories: [{ id: 'c1', name: 'Analgesics' }],
  dosageForms: ['TABLET', 'SYRUP'],
  schedules: [
    { code: 'NONE', name: 'Not scheduled' },
    { code: 'H', name: 'Schedule H' },
  ],
  taxProfiles: [
    { id: 'gst12', name: 'GST 12%' },
    { id: 'gst5', name: 'GST 5%' },
  ],
  units: [
    { code: 'TAB', name: 'Tablet' },
    { code: 'STRIP', name: 'Strip' },
    { code: 'BOX', name: 'Box' },
  ],
  priceLists: [],
  customerTypes: [
    { code: 'RETAILER', name: 'Retailer' },
    { code: 'HOSPITAL', name: 'Hospital' },
  ],
};

export function envelope(extra: Partial<ProductEnvelope['product']> = {}, rest: Partial<ProductEnvelope> = {}): ProductEnvelope {
  return {
    product: {
      id: 'p1',
      code: 'P-0001',
      name: 'Paracetamol',
      genericName: 'Acetaminophen',
      brandName: null,
      manufacturerId: 'm1',
      composition: null,
      categoryId: null,
      dosageForm: 'TABLET',
      strength: '500 mg',
      hsnCode: '3004',
      taxProfileId: 'gst12',
      scheduleCode: 'NONE',
      baseUnit: 'TAB',
      mrp: '30.0000',
      ptr: '24.0000',
      pts: null,
      purchasePrice: null,
      sellingPrice: null,
      maxDiscountPct: null,
      reorderLevel: '0.000',
      isBatchTracked: true,
      status: 'ACTIVE',
      version: 3,
      ...extra,
    },
    packings: [
      { id: 'k1', unitCode: 'TAB', label: 'Tablet', unitsPerPack: 1, isPriceUnit: false, isDefaultSale: false, isDefaultPurchase: false },
      { id: 'k2', unitCode: 'STRIP', label: 'Strip of 10', unitsPerPack: 10, isPriceUnit: true, isDefaultSale: false, isDefaultPurchase: true },
    ],
    barcodes: ['8901234567890'],
    ...rest,
  };
}

export const row = (extra: Partial<ProductRow> = {}): ProductRow => ({
  ...envelope().product,
  manufacturerName: 'Cipla',
  taxProfileCode: 'GST12',
  ...extra,
});

export const SCHEMES: Scheme[] = [
  {
    id: 's1',
    name: '10 + 1',
    minQty: '10.000',
    freeQty: '1.000',
    discountPct: '0.000',
    customerType: null,
    validFrom: '2026-04-01',
    validTo: null,
    active: true,
    version: 1,
  },
  {
    id: 's2',
    name: 'Hospital',
    minQty: '2.500',
    freeQty: '0.000',
    discountPct: '2.500',
    customerType: 'HOSPITAL',
    validFrom: '2026-04-01',
    validTo: '2026-06-30',
    active: false,
    version: 2,
  },
];

export const paged = <Item>(items: Item[]): Answer => ({
  status: 200,
  body: { items, page: 0, totalPages: 1, totalItems: items.length },
});

export { pathOf, queryOf };
