import { describe, expect, it } from 'vitest';
import type { Packing } from '../masters';
import {
  headerFromDraft,
  isReady,
  isRetailShort,
  linesFromDraft,
  newHeader,
  newLine,
  newPaymentRow,
  paidAmount,
  toSalesRequest,
  type EditorHeader,
  type EditorLine,
  type PaymentRow,
} from './salesRequest';
import type { InvoiceLine, SalesInvoice } from './types';

const pack = (id: string, label: string, isDefaultSale = false): Packing => ({
  id,
  unitCode: 'STRIP',
  label,
  unitsPerPack: 10,
  isPriceUnit: false,
  isDefaultSale,
  isDefaultPurchase: false,
});

const header = (change: Partial<EditorHeader> = {}): EditorHeader => ({
  ...newHeader('WHOLESALE', '2026-03-05'),
  warehouseId: 'w1',
  customerId: 'c1',
  ...change,
});

const line = (change: Partial<EditorLine> = {}): EditorLine => ({ ...newLine('p1', 'Dolo 650', [pack('k1', 'Strip')]), ...change });

describe('toSalesRequest', () => {
  it('sends typed texts trimmed, blanks as null and the version only for a draft', () => {
    const body = toSalesRequest(
      header({ customerId: ' c1 ', invoiceDate: ' ', notes: '  urgent ', customerName: 'Ignored', customerPhone: '999' }),
      [line({ quantity: ' 2 ', freeQuantity: ' ', rate: ' 12.50', discountPct: '', packingId: '', batchId: 'b7' })],
      [],
      false,
    );
    expect(body).toEqual({
      invoiceType: 'WHOLESALE',
      warehouseId: 'w1',
      customerId: 'c1',
      customerName: null,
      customerPhone: null,
      invoiceDate: null,
      notes: 'urgent',
      whatsappPreference: 'DEFAULT',
      post: false,
      items: [
        { productId: 'p1', packingId: null, batchId: 'b7', quantity: '2', freeQuantity: null, rate: '12.50', discountPct: null },
      ],
      payments: [],
    });
    expect('version' in body).toBe(false);
    expect(toSalesRequest(header({ version: 7, whatsappPreference: 'NEVER' }), [], [], true)).toMatchObject({
      version: 7,
      whatsappPreference: 'NEVER',
      post: true,
    });
  });

  it('sends the walk-in name and phone on a retail bill, never a customer id', () => {
    const body = toSalesRequest(
      header({ invoiceType: 'RETAIL', customerId: 'c1', customerName: '  Ravi ', customerPhone: ' ' }),
      [line()],
      [],
      false,
    );
    expect(body).toMatchObject({ customerId: null, customerName: 'Ravi', customerPhone: null });
  });

  it('sends only payments above 0, amounts trimmed and references trimmed or null', () => {
    const rows: PaymentRow[] = [
      { mode: 'CASH', amount: '', referenceNo: '' },
      { mode: 'UPI', amount: '0', referenceNo: 'x' },
      { mode: 'CARD', amount: 'abc', referenceNo: '' },
      { mode: 'BANK', amount: '-5', referenceNo: '' },
      { mode: 'UPI', amount: ' 100.50 ', referenceNo: ' UTR9 ' },
      { mode: 'CASH', amount: '0.01', referenceNo: '  ' },
    ];
    expect(toSalesRequest(header(), [line()], rows, true).payments).toEqual([
      { mode: 'UPI', amount: '100.50', referenceNo: 'UTR9' },
      { mode: 'CASH', amount: '0.01', referenceNo: null },
    ]);
  });
});

describe('isReady', () => {
  it.each([
    ['1', true],
    ['0.5', true],
    ['0', false],
    ['-1', false],
    ['abc', false],
    ['', false],
  ])('quantity %j gives %s', (quantity, ready) => {
    expect(isReady(header(), [line(), line({ quantity })])).toBe(ready);
  });

  it('needs a warehouse, a line and, wholesale only, a customer', () => {
    expect(isReady(header({ warehouseId: '' }), [line()])).toBe(false);
    expect(isReady(header(), [])).toBe(false);
    expect(isReady(header({ customerId: '' }), [line()])).toBe(false);
    expect(isReady(header({ customerId: '', invoiceType: 'RETAIL' }), [line()])).toBe(true);
  });
});

describe('a new line', () => {
  it('takes the default sale pack, else the first', () => {
    expect(newLine('p1', 'A', [pack('k1', 'Tablet'), pack('k2', 'Strip', true)]).packingId).toBe('k2');
    expect(newLine('p1', 'A', [pack('k1', 'Tablet'), pack('k2', 'Strip')]).packingId).toBe('k1');
    expect(newLine('p1', 'A', [])).toMatchObject({ packingId: '', quantity: '1', batchId: '', rate: '' });
  });
});

const serviceLine = (productId: string, packingId: string | null, quantity: string, extra: Partial<InvoiceLine> = {}): InvoiceLine => ({
  productId,
  productName: `Product ${productId}`,
  packingId,
  packingLabel: packingId === null ? null : `Pack ${packingId}`,
  batchNo: 'B1',
  expiryDate: '2027-01-31',
  mrp: '30.00',
  quantity,
  freeQuantity: '1',
  rate: '20.00',
  discountPct: '5',
  schemeId: null,
  taxableAmount: '0',
  cgstAmount: '0',
  sgstAmount: '0',
  igstAmount: '0',
  cessAmount: '0',
  lineTotal: '0',
  ...extra,
});

describe('linesFromDraft', () => {
  it('merges lines of one product and pack in order of first appearance and starts them automatic', () => {
    const lines = linesFromDraft([
      serviceLine('p1', 'k1', '0.1', { batchNo: 'B1' }),
      serviceLine('p2', 'k9', '3'),
      serviceLine('p1', 'k2', '1'),
      serviceLine('p1', 'k1', '0.2', { batchNo: 'B2' }),
    ]);
    expect(lines.map(({ productId, packingId, quantity }) => [productId, packingId, quantity])).toEqual([
      ['p1', 'k1', '0.3'],
      ['p2', 'k9', '3'],
      ['p1', 'k2', '1'],
    ]);
    for (const merged of lines) {
      expect(merged).toMatchObject({ freeQuantity: '', batchId: '', rate: '', discountPct: '' });
    }
    expect(lines[0]!.packings.map((packing) => [packing.id, packing.label])).toEqual([['k1', 'Pack k1']]);
  });
});

describe('headerFromDraft', () => {
  const draft = (change: Partial<SalesInvoice>) =>
    ({
      invoiceType: 'RETAIL',
      warehouseId: 'w1',
      customerId: null,
      customerName: 'Cash customer',
      customerPhone: null,
      invoiceDate: '2026-03-01',
      notes: null,
      version: 3,
      whatsappPreference: 'AUTO',
      ...change,
    }) as SalesInvoice;

  it.each([
    ['RETAIL', 'Cash customer', ''],
    ['RETAIL', 'Ravi', 'Ravi'],
    ['WHOLESALE', 'Asha Medicals', ''],
  ] as const)('a %s draft named %j reopens with the name %j', (invoiceType, customerName, expected) => {
    expect(headerFromDraft(draft({ invoiceType, customerName })).customerName).toBe(expected);
  });

  it('keeps the version, date and WhatsApp choice', () => {
    expect(headerFromDraft(draft({}))).toMatchObject({ version: 3, invoiceDate: '2026-03-01', whatsappPreference: 'AUTO', notes: '' });
  });
});

describe('paid amount and the retail shortfall', () => {
  const rows = (...amounts: string[]): PaymentRow[] => amounts.map((amount) => ({ ...newPaymentRow(), amount }));

  it.each([
    [[], 0],
    [['100', 'abc', ''], 100],
    [['0.1', '0.2'], 0.3],
    [['59.99', ' 58.01 '], 118],
  ])('payments %j add up to %s', (amounts, paid) => {
    expect(paidAmount(rows(...amounts))).toBe(paid);
  });

  it.each([
    ['RETAIL', ['100'], 118, true],
    ['RETAIL', ['118.00'], 118, false],
    ['RETAIL', ['59.99', '58.01'], 118, false],
    ['RETAIL', ['200'], 118, false],
    ['RETAIL', [], null, false],
    ['WHOLESALE', ['400'], 1000, false],
  ] as const)('%s paying %j against %s is short: %s', (type, amounts, total, short) => {
    expect(isRetailShort(type, rows(...amounts), total)).toBe(short);
  });
});
