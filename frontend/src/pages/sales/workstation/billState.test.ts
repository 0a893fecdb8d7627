import { describe, expect, it } from 'vitest';
import { newLine } from '../salesRequest';
import { billReducer, freshBill, type BillAction, type BillState } from './billState';

const run = (state: BillState, ...actions: BillAction[]) => actions.reduce(billReducer, state);
const scanned = (productId: string): BillAction => ({ type: 'add', line: newLine(productId, productId, []) });

describe('the bill on the counter', () => {
  it('acts on the selected line, else on the last one', () => {
    const bill = run(freshBill('k1', '2026-03-05'), scanned('p1'), scanned('p2'), { type: 'select', index: -1 });
    const raised = run(bill, { type: 'stepTarget', delta: 1 });
    expect(raised.lines.map((line) => line.quantity)).toEqual(['1', '2']);
    const first = run(raised, { type: 'moveSelection', delta: -1 }, { type: 'stepTarget', delta: 1 });
    expect(first.lines.map((line) => line.quantity)).toEqual(['2', '2']);
  });

  it('moves the selection to the new last line when the selected last line goes', () => {
    const bill = run(freshBill('k1', '2026-03-05'), scanned('p1'), scanned('p2'), scanned('p3'));
    expect(bill.selected).toBe(2);
    const removed = run(bill, { type: 'removeTarget' });
    expect(removed.lines.map((line) => line.productId)).toEqual(['p1', 'p2']);
    expect(removed.selected).toBe(1);
  });

  it('switching the bill type drops the customer', () => {
    const bill = run(freshBill('k1', '2026-03-05'), { type: 'setType', invoiceType: 'WHOLESALE' }, {
      type: 'changeHeader',
      change: { customerId: 'c1' },
    });
    expect(run(bill, { type: 'setType', invoiceType: 'RETAIL' }).header).toMatchObject({ invoiceType: 'RETAIL', customerId: '' });
  });

  it('clearing keeps the bill type, warehouse and payment mode, and takes a new key', () => {
    const bill = run(
      freshBill('k1', '2026-03-01'),
      { type: 'setType', invoiceType: 'WHOLESALE' },
      { type: 'changeHeader', change: { warehouseId: 'w2', customerId: 'c1', notes: 'x', whatsappPreference: 'NEVER' } },
      { type: 'changePayment', change: { mode: 'UPI', received: '50', reference: 'UTR' } },
      scanned('p1'),
    );
    const cleared = run(bill, { type: 'clear', idempotencyKey: 'k2', invoiceDate: '2026-03-05' });
    expect(cleared).toEqual({
      ...freshBill('k2', '2026-03-05'),
      header: { ...freshBill('k2', '2026-03-05').header, invoiceType: 'WHOLESALE', warehouseId: 'w2' },
      payment: { mode: 'UPI', received: '', reference: '' },
    });
  });
});
