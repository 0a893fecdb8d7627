import { describe, expect, it } from 'vitest';
import { advanceOf, allocationsExceed, canRecordPayment, toPaymentRequest, type PaymentInput } from './allocation';

const input: PaymentInput = { supplierId: 's1', mode: 'BANK', accountId: '', amount: '600', referenceNo: '', notes: '', allocations: {} };
const typed = (...amounts: string[]) => Object.fromEntries(amounts.map((amount, index) => [`pi${index}`, amount]));

describe('allocations against the payment', () => {
  it.each([
    { amount: '600', allocations: ['600.0005'], exceeds: false },
    { amount: '600', allocations: ['600.001'], exceeds: false },
    { amount: '600', allocations: ['600.002'], exceeds: true },
    { amount: '600', allocations: ['600.0011'], exceeds: true },
    // Summed exactly: 0.1 + 0.2 is 0.3, not a hair above it.
    { amount: '0.3', allocations: ['0.1', '0.2'], exceeds: false },
    { amount: '1000', allocations: ['600', '400.0009'], exceeds: false },
    { amount: '1000', allocations: ['600', '400.01'], exceeds: true },
    // Only values that read as numbers above zero count.
    { amount: '100', allocations: ['100', '-50', 'abc', '', '0'], exceeds: false },
    { amount: '', allocations: ['0.01'], exceeds: true },
    { amount: '', allocations: [], exceeds: false },
  ])('$allocations against $amount exceeds: $exceeds', ({ amount, allocations, exceeds }) => {
    expect(allocationsExceed(typed(...allocations), amount)).toBe(exceeds);
    if (amount !== '') expect(canRecordPayment({ ...input, amount, allocations: typed(...allocations) })).toBe(!exceeds);
  });

  it.each(['', '0', '-5', 'abc'])('is not recorded for an amount of %j, nor without a supplier', (amount) => {
    expect(canRecordPayment({ ...input, amount })).toBe(false);
    expect(canRecordPayment({ ...input, supplierId: '' })).toBe(false);
  });

  it('sends an empty list when nothing is allocated, so the oldest invoices are settled first', () => {
    const blank = { ...input, amount: ' 600 ', referenceNo: '  ', accountId: '', allocations: typed('', '0', 'x') };
    expect(toPaymentRequest(blank)).toEqual({
      supplierId: 's1',
      mode: 'BANK',
      accountId: null,
      amount: '600',
      referenceNo: null,
      notes: null,
      allocations: [],
    });
    const given = toPaymentRequest({ ...input, accountId: 'a2', notes: ' March ', allocations: typed(' 250 ', '', '350.5') });
    expect(given).toMatchObject({
      accountId: 'a2',
      notes: 'March',
      allocations: [
        { purchaseInvoiceId: 'pi0', amount: '250' },
        { purchaseInvoiceId: 'pi2', amount: '350.5' },
      ],
    });
  });

  it.each([
    ['1000', '750', 25_000n],
    ['1000.00', '1000', null],
    ['1000', '1000.01', null],
    ['0.3', '0.1', 20n],
  ])('a payment of %s allocated %s leaves %s paise as an advance', (amount, allocatedAmount, advance) => {
    expect(advanceOf({ amount, allocatedAmount })).toBe(advance);
  });
});
