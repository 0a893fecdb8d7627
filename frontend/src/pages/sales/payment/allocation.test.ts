import { describe, expect, it } from 'vitest';
import { allocationsExceed, canSaveReceipt, followingAllocation, toReceiptRequest } from './allocation';

describe('the allocation that follows the amount', () => {
  it.each([
    ['100', '100'],
    [' 250.50 ', '250.50'],
    ['900', '250.50'],
    ['0', ''],
    ['abc', ''],
  ])('%j received against ₹250.50 due allocates %j', (amount, allocated) => {
    expect(followingAllocation(amount, '250.50')).toBe(allocated);
  });
});

describe('receipt allocations', () => {
  it.each([
    { amount: '1000', allocations: ['600', '400.0009'], exceeds: false },
    { amount: '1000', allocations: ['600', '400.001'], exceeds: false },
    { amount: '1000', allocations: ['600', '400.01'], exceeds: true },
    { amount: '1000', allocations: ['600', '400.0011'], exceeds: true },
    // Summed exactly: in floating point 0.1 + 0.2 + 0.001 passes 0.3 + 0.001.
    { amount: '0.3', allocations: ['0.1', '0.2', '0.001'], exceeds: false },
    // Values that are not numbers above 0 do not count.
    { amount: '100', allocations: ['100', '-50', 'abc', ''], exceeds: false },
    { amount: '', allocations: ['0.01'], exceeds: true },
  ])('$allocations against $amount exceeds: $exceeds', ({ amount, allocations, exceeds }) => {
    const typed = Object.fromEntries(allocations.map((text, index) => [`i${index}`, text]));
    expect(allocationsExceed(typed, amount)).toBe(exceeds);
    expect(canSaveReceipt({ customerId: 'c1', mode: 'CASH', amount, referenceNo: '', allocations: typed })).toBe(!exceeds && amount !== '');
  });

  it.each(['', '0', '-5', 'abc'])('cannot save with amount "%s" or without a customer', (amount) => {
    expect(canSaveReceipt({ customerId: 'c1', mode: 'CASH', amount, referenceNo: '', allocations: {} })).toBe(false);
    expect(canSaveReceipt({ customerId: '', mode: 'CASH', amount: '10', referenceNo: '', allocations: {} })).toBe(false);
  });

  it('sends allocations null when none is above 0, so the service settles the oldest first', () => {
    const base = { customerId: 'c1', mode: 'UPI' as const, amount: ' 500 ', referenceNo: '  ' };
    expect(toReceiptRequest({ ...base, allocations: { a: '', b: '0' } })).toEqual({
      customerId: 'c1',
      mode: 'UPI',
      amount: '500',
      referenceNo: null,
      allocations: null,
    });
    expect(toReceiptRequest({ ...base, allocations: { a: ' 200 ', b: '0' } }).allocations).toEqual([{ salesInvoiceId: 'a', amount: '200' }]);
  });
});
