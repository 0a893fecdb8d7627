import { describe, expect, it } from 'vitest';
import type { OrderStatus } from '../types';
import { canSaveOrder, newOrder, newOrderLine, orderButtons, orderEditable, toOrderRequest, type OrderInput } from './orderRequest';

const line = { ...newOrderLine({ id: 'p1', name: 'Dolo 650' }) };
const ready: OrderInput = { ...newOrder(), supplierId: 's1', warehouseId: 'w1', lines: [line] };

describe('saving an order', () => {
  it.each<[string, Partial<OrderInput>, boolean]>([
    ['a supplier, a warehouse and a line of 1', {}, true],
    ['a quantity of 0.001', { lines: [{ ...line, quantity: '0.001' }] }, true],
    ['a quantity of 0', { lines: [line, { ...line, quantity: '0' }] }, false],
    ['a blank quantity', { lines: [{ ...line, quantity: '  ' }] }, false],
    ['a quantity that is not a number', { lines: [{ ...line, quantity: '2 boxes' }] }, false],
    ['a negative quantity', { lines: [{ ...line, quantity: '-1' }] }, false],
    ['no lines', { lines: [] }, false],
    ['no supplier', { supplierId: '' }, false],
    ['no warehouse', { warehouseId: '' }, false],
  ])('with %s: %s', (_, change, enabled) => {
    expect(canSaveOrder({ ...ready, ...change })).toBe(enabled);
  });

  it('sends blanks as null, no pack, and the version only for a stored order', () => {
    const typed = { ...ready, notes: '  ', lines: [{ ...line, quantity: ' 12 ', freeQuantity: '', rate: ' 95.5 ' }] };
    expect(toOrderRequest(typed)).toEqual({
      warehouseId: 'w1',
      supplierId: 's1',
      expectedDate: null,
      notes: null,
      items: [{ productId: 'p1', quantity: '12', freeQuantity: null, rate: '95.5' }],
    });
    expect(toOrderRequest({ ...typed, version: 2, expectedDate: '2026-04-01' })).toMatchObject({ version: 2, expectedDate: '2026-04-01' });
  });
});

describe('what an order offers', () => {
  const both = { create: true, post: true };
  it.each<[OrderStatus | null, { create: boolean; post: boolean }, string[], boolean]>([
    [null, both, ['close', 'save'], true],
    ['DRAFT', both, ['approve', 'cancel', 'close', 'save'], true],
    ['DRAFT', { create: true, post: false }, ['close', 'save'], true],
    ['DRAFT', { create: false, post: true }, ['approve', 'cancel', 'close'], false],
    ['APPROVED', both, ['cancel', 'close'], false],
    ['PARTIALLY_RECEIVED', both, ['closeShort', 'close'], false],
    ['PARTIALLY_RECEIVED', { create: true, post: false }, ['close'], false],
    ['RECEIVED', both, ['close'], false],
    ['CLOSED', both, ['close'], false],
    ['CANCELLED', both, ['close'], false],
  ])('%s with %o: %o, editable %s', (status, can, buttons, editable) => {
    expect(orderButtons(status, can)).toEqual(buttons);
    expect(orderEditable(status, can.create)).toBe(editable);
  });
});
