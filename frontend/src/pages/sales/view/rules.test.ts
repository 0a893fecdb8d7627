import { describe, expect, it } from 'vitest';
import { invoice, invoiceLine } from '../testFixtures';
import { invoiceActions } from './InvoiceView';
import {
  baseOfPacks,
  canRecordReturn,
  emptyReturnLine,
  expectedCredit,
  packsOf,
  packText,
  returnableThousandths,
  returnProblem,
  toSalesReturnRequest,
} from './returnable';

describe('returnable quantity', () => {
  it.each([
    { sold: '10', free: '2', returned: '12', returnable: 0n },
    { sold: '10', free: '2', returned: '5', returnable: 7000n },
    { sold: '15', free: null, returned: null, returnable: 15000n },
    // Decimal base units must not drift: 0.3 − 0.1 − 0.2 is 0.
    { sold: '0.1', free: '0.2', returned: '0.3', returnable: 0n },
    { sold: '10', free: '0', returned: '11', returnable: -1000n },
  ])('$sold + $free − $returned = $returnable thousandths', ({ sold, free, returned, returnable }) => {
    const line = invoiceLine({ baseQuantity: sold, freeBaseQuantity: free, returnedBaseQuantity: returned });
    expect(returnableThousandths(line)).toBe(returnable);
  });
});

// 10 strips of 10 tablets for ₹1,180.00, two strips free.
const strips = (extra: Parameters<typeof invoiceLine>[0] = {}) =>
  invoiceLine({ id: 'l1', quantity: '10', baseQuantity: '100', freeBaseQuantity: '20', packingLabel: 'Strip', lineTotal: '1180.00', ...extra });

describe('returns counted in the pack sold', () => {
  it('shows what is left in packs and sends base units', () => {
    expect(packText(strips(), packsOf(strips(), returnableThousandths(strips())))).toBe('12 Strip');
    expect(packText(strips({ returnedBaseQuantity: '25' }), packsOf(strips(), 95_000n))).toBe('9.5 Strip');
    expect(baseOfPacks(strips(), ' 2.5 ')).toBe('25');
    expect(baseOfPacks(strips(), 'x')).toBeNull();
  });

  it.each([
    ['12', null],
    ['0.5', null],
    ['', null],
    ['12.1', 'Must be at most 12 Strip'],
    ['0', 'Must be more than 0'],
    ['-1', 'Must be more than 0'],
    ['abc', 'Enter a number'],
  ])('%j packs: %s', (typed, problem) => {
    expect(returnProblem(strips(), typed)).toBe(problem);
  });

  it('expects the line total in proportion to the units back, rounded to the rupee, free goods counted as issued', () => {
    // 3 strips of 12 issued: 1180 × 30 / 120 = 295.00.
    expect(expectedCredit([strips()], [{ ...emptyReturnLine(), quantity: '3' }])).toBe(29_500n);
    // 1 strip of 12: 98.33, a note of its own rounds to ₹98.
    expect(expectedCredit([strips()], [{ ...emptyReturnLine(), quantity: '1' }])).toBe(9_800n);
    expect(expectedCredit([strips()], [{ ...emptyReturnLine(), quantity: '13' }])).toBe(0n);
  });
});

describe('recording a return', () => {
  const inputs = (...quantities: string[]) => quantities.map((quantity) => ({ ...emptyReturnLine(), quantity }));
  const lines = (count: number) => Array.from({ length: count }, (_, index) => strips({ id: `l${index + 1}` }));

  it.each([
    { reason: 'Damaged', quantities: ['2'], mode: '' as const, walkIn: false, ok: true },
    { reason: '   ', quantities: ['2'], mode: '' as const, walkIn: false, ok: false },
    { reason: 'Damaged', quantities: ['', '', '', ''], mode: '' as const, walkIn: false, ok: false },
    { reason: 'Damaged', quantities: ['2', '-1'], mode: '' as const, walkIn: false, ok: false },
    { reason: 'Damaged', quantities: ['2', '13'], mode: '' as const, walkIn: false, ok: false },
    { reason: 'Damaged', quantities: ['2'], mode: '' as const, walkIn: true, ok: false },
    { reason: 'Damaged', quantities: ['2'], mode: 'CASH' as const, walkIn: true, ok: true },
  ])('reason "$reason", quantities $quantities, refund "$mode", walk-in $walkIn → $ok', ({ reason, quantities, mode, walkIn, ok }) => {
    expect(canRecordReturn(reason, lines(quantities.length), inputs(...quantities), mode, walkIn)).toBe(ok);
  });

  it('sends only lines with packs above 0, as base units, with no refund mode for a balance adjustment', () => {
    const typed = [
      { quantity: ' 4 ', resaleable: true, inspectionNote: '  sealed ' },
      { quantity: '', resaleable: true, inspectionNote: 'x' },
      { quantity: '1.5', resaleable: false, inspectionNote: '  ' },
    ];
    expect(toSalesReturnRequest('i9', lines(3), typed, '  Near expiry ', '')).toEqual({
      salesInvoiceId: 'i9',
      reason: 'Near expiry',
      refundMode: null,
      items: [
        { salesInvoiceItemId: 'l1', baseQuantity: '40', resaleable: true, inspectionNote: 'sealed' },
        { salesInvoiceItemId: 'l3', baseQuantity: '15', resaleable: false, inspectionNote: null },
      ],
    });
  });
});

describe('what a non-draft invoice offers', () => {
  const ALL = ['RECEIPT_CREATE', 'SALES_RETURN', 'SALES_CANCEL', 'SALES_CREATE'];
  const holding = (codes: string[]) => (code: string) => codes.includes(code);
  const posted = (extra: Parameters<typeof invoice>[1] = {}) => invoice('500.00', { status: 'POSTED', documentNo: 'INV-9', ...extra });

  it.each([
    { name: 'posted with an amount due', bill: posted(), codes: ALL, receive: true, ret: true, cancel: true },
    { name: 'fully paid', bill: posted({ outstanding: '0.00', paymentStatus: 'PAID' }), codes: ALL, receive: false, ret: true, cancel: true },
    {
      name: 'walk-in retail with an amount due',
      bill: posted({ invoiceType: 'RETAIL', customerId: null, customerName: 'Cash customer' }),
      codes: ALL,
      receive: false,
      ret: true,
      cancel: true,
    },
    { name: 'cancelled', bill: posted({ status: 'CANCELLED', cancelReason: 'Wrong party' }), codes: ALL, receive: false, ret: false, cancel: false },
    { name: 'posted, viewer only', bill: posted(), codes: [], receive: false, ret: false, cancel: false },
    { name: 'posted, receipts only', bill: posted(), codes: ['RECEIPT_CREATE'], receive: true, ret: false, cancel: false },
  ])('$name', ({ bill, codes, receive, ret, cancel }) => {
    const actions = invoiceActions(bill, holding(codes));
    expect(actions).toEqual({ print: true, receivePayment: receive, salesReturn: ret, cancel, newBill: codes.includes('SALES_CREATE') });
  });
});
