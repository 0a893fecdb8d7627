import { describe, expect, it } from 'vitest';
import { invoice, invoiceLine } from '../testFixtures';
import { invoiceActions } from './InvoiceView';
import { canRecordReturn, emptyReturnLine, returnableQuantity, toSalesReturnRequest } from './returnable';

describe('returnable quantity', () => {
  it.each([
    { sold: '10', free: '2', returned: '12', returnable: 0 },
    { sold: '10', free: '2', returned: '5', returnable: 7 },
    { sold: '15', free: null, returned: null, returnable: 15 },
    // Decimal base units must not drift: 0.3 − 0.1 − 0.2 is 0, not 5.55e-17.
    { sold: '0.3', free: '0', returned: '0.3', returnable: 0 },
    { sold: '0.1', free: '0.2', returned: '0.3', returnable: 0 },
    { sold: '10', free: '0', returned: '11', returnable: -1 },
  ])('$sold + $free − $returned = $returnable', ({ sold, free, returned, returnable }) => {
    const line = invoiceLine({ baseQuantity: sold, freeBaseQuantity: free, returnedBaseQuantity: returned });
    expect(returnableQuantity(line)).toBe(returnable);
  });
});

describe('recording a return', () => {
  const inputs = (...quantities: string[]) => quantities.map((quantity) => ({ ...emptyReturnLine(), quantity }));

  it.each([
    { reason: 'Damaged', quantities: ['2'], mode: '' as const, walkIn: false, ok: true },
    { reason: '   ', quantities: ['2'], mode: '' as const, walkIn: false, ok: false },
    { reason: 'Damaged', quantities: ['', '0', '-1', 'abc'], mode: '' as const, walkIn: false, ok: false },
    { reason: 'Damaged', quantities: ['2'], mode: '' as const, walkIn: true, ok: false },
    { reason: 'Damaged', quantities: ['2'], mode: 'CASH' as const, walkIn: true, ok: true },
  ])('reason "$reason", quantities $quantities, refund "$mode", walk-in $walkIn → $ok', ({ reason, quantities, mode, walkIn, ok }) => {
    expect(canRecordReturn(reason, inputs(...quantities), mode, walkIn)).toBe(ok);
  });

  it('sends only lines with a quantity above 0, trimmed, with no refund mode for a balance adjustment', () => {
    const lines = [invoiceLine({ id: 'l1' }), invoiceLine({ id: 'l2' }), invoiceLine({ id: 'l3' })];
    const typed = [
      { quantity: ' 4 ', resaleable: true, inspectionNote: '  sealed ' },
      { quantity: '0', resaleable: true, inspectionNote: 'x' },
      { quantity: '1.5', resaleable: false, inspectionNote: '  ' },
    ];
    expect(toSalesReturnRequest('i9', lines, typed, '  Near expiry ', '')).toEqual({
      salesInvoiceId: 'i9',
      reason: 'Near expiry',
      refundMode: null,
      items: [
        { salesInvoiceItemId: 'l1', baseQuantity: '4', resaleable: true, inspectionNote: 'sealed' },
        { salesInvoiceItemId: 'l3', baseQuantity: '1.5', resaleable: false, inspectionNote: null },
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
