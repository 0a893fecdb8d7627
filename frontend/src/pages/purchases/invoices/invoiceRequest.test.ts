import { describe, expect, it } from 'vitest';
import type { Packing } from '../../masters';
import {
  canSaveDraft,
  linesFromOrder,
  mfgDateOf,
  mfgMonth,
  newHeader,
  newLine,
  toInvoiceRequest,
  type InvoiceHeader,
  type InvoiceLineInput,
} from './invoiceRequest';

const pack = (id: string, isDefaultPurchase = false): Packing => ({
  id,
  unitCode: id.toUpperCase(),
  label: id,
  unitsPerPack: 1,
  isPriceUnit: false,
  isDefaultSale: false,
  isDefaultPurchase,
});

const header: InvoiceHeader = {
  ...newHeader('2026-03-05'),
  warehouseId: 'w1',
  supplierId: 's1',
  supplierInvoiceNo: 'KP/1',
};

const line: InvoiceLineInput = {
  productId: 'p1',
  productName: 'Dolo 650',
  packings: [pack('box', true)],
  packingId: 'box',
  purchaseOrderItemId: '',
  batchNo: 'DL1',
  mfgDate: '',
  expiryDate: '2028-01-31',
  mrp: '30',
  quantity: '10',
  freeQuantity: '',
  rate: '100',
  discountPct: '',
};

describe('"Save draft"', () => {
  it.each<[string, Partial<InvoiceHeader>, Partial<InvoiceLineInput> | null, boolean]>([
    ['a complete bill', {}, {}, true],
    ['a quantity of 0 (judged by the service)', {}, { quantity: '0' }, true],
    ['no warehouse', { warehouseId: '' }, {}, false],
    ['no supplier', { supplierId: '' }, {}, false],
    ['a blank supplier invoice no.', { supplierInvoiceNo: '   ' }, {}, false],
    ['no bill date', { supplierInvoiceDate: '' }, {}, false],
    ['no lines', {}, null, false],
    ['a batch of spaces', {}, { batchNo: '  ' }, false],
    ['no expiry', {}, { expiryDate: '' }, false],
    ['no MRP', {}, { mrp: '' }, false],
    ['no quantity', {}, { quantity: ' ' }, false],
    ['no rate', {}, { rate: '' }, false],
  ])('with %s: %s', (_, headerChange, lineChange, enabled) => {
    const lines = lineChange === null ? [] : [line, { ...line, ...lineChange }];
    expect(canSaveDraft({ ...header, ...headerChange }, lines)).toBe(enabled);
  });
});

describe('the save request', () => {
  it('trims texts, sends blanks as null and keeps the version of a stored draft only', () => {
    const typed: InvoiceHeader = {
      ...header,
      purchaseOrderId: '',
      supplierInvoiceNo: '  KP/1 ',
      receivedDate: '',
      supplierInvoiceTotal: ' ',
      notes: '  urgent ',
    };
    const lines = [
      { ...line, batchNo: ' dl1 ', mfgDate: '2026-02-01', freeQuantity: ' 2 ', discountPct: '', quantity: ' 10 ' },
      { ...line, packingId: '', purchaseOrderItemId: 'pol-1', freeQuantity: '  ', discountPct: '2.5' },
    ];
    expect(toInvoiceRequest(typed, lines)).toEqual({
      warehouseId: 'w1',
      supplierId: 's1',
      purchaseOrderId: null,
      supplierInvoiceNo: 'KP/1',
      supplierInvoiceDate: '2026-03-05',
      receivedDate: null,
      supplierInvoiceTotal: null,
      notes: 'urgent',
      items: [
        {
          productId: 'p1',
          packingId: 'box',
          purchaseOrderItemId: null,
          batchNo: 'dl1',
          mfgDate: '2026-02-01',
          expiryDate: '2028-01-31',
          mrp: '30',
          quantity: '10',
          freeQuantity: '2',
          rate: '100',
          discountPct: null,
        },
        expect.objectContaining({ packingId: null, purchaseOrderItemId: 'pol-1', mfgDate: null, freeQuantity: null, discountPct: '2.5' }),
      ],
    });
    expect(toInvoiceRequest({ ...header, version: 7 }, [line]).version).toBe(7);
    expect(toInvoiceRequest({ ...header, version: 0 }, [line]).version).toBe(0);
  });

  it.each([
    ['2026-03', '2026-03-01'],
    ['2025-12', '2025-12-01'],
    ['', ''],
    // Typed into a plain text box, a month half written stays as it is.
    ['2026-0', '2026-0'],
  ])('stores the month %j as %j, and shows it back as the month', (month, stored) => {
    expect(mfgDateOf(month)).toBe(stored);
    expect(mfgMonth(stored)).toBe(month);
  });
});

describe('lines', () => {
  it.each([
    ['the default purchase pack', [pack('tab'), pack('box', true)], 'box'],
    ['else the first pack', [pack('tab'), pack('strip')], 'tab'],
    ['else none', [], ''],
  ])('a picked product takes %s', (_, packings, chosen) => {
    expect(newLine({ id: 'p1', name: 'Dolo 650', mrp: '30.00' }, packings)).toMatchObject({
      packingId: chosen,
      quantity: '1',
      mrp: '30.00',
      batchNo: '',
      rate: '',
    });
  });

  it('are filled from the pending order lines only, for what is still to come', () => {
    const order = {
      items: [
        { id: 'a', productId: 'p1', productName: 'Dolo 650', packingId: 'box', quantity: '10', receivedQuantity: '4', freeQuantity: null, rate: '95.5' },
        { id: 'b', productId: 'p2', productName: 'Crocin', packingId: 'strip', quantity: '5', receivedQuantity: '5.000', freeQuantity: null, rate: '20' },
        { id: 'c', productId: 'p2', productName: 'Crocin', packingId: null, quantity: '0.3', receivedQuantity: '0.1', freeQuantity: null, rate: null },
        { id: 'd', productId: 'p3', productName: 'Zincovit', packingId: null, quantity: 2, receivedQuantity: 3, freeQuantity: null, rate: '1' },
      ],
    };
    const lines = linesFromOrder(order, new Map([['p1', [pack('box', true)]]]));
    expect(lines.map(({ purchaseOrderItemId, quantity, rate, packingId }) => ({ purchaseOrderItemId, quantity, rate, packingId }))).toEqual([
      { purchaseOrderItemId: 'a', quantity: '6', rate: '95.5', packingId: 'box' },
      // 0.3 − 0.1 exactly, not 0.19999999999999998.
      { purchaseOrderItemId: 'c', quantity: '0.2', rate: '', packingId: '' },
    ]);
    expect(lines[0]).toMatchObject({ batchNo: '', mrp: '', expiryDate: '', mfgDate: '', freeQuantity: '', discountPct: '', packings: [pack('box', true)] });
    expect(linesFromOrder({ items: [order.items[1]!] }, new Map())).toEqual([]);
  });
});
