import { describe, expect, it } from 'vitest';
import { toAccountRequest, NEW_ACCOUNT, withType } from './accountRequest';
import { resultText } from './FinancialReportsPage';
import { codeLabel, drCr } from './labels';
import { toVoucherRequest, voucherTotals, withAmount, type ManualLine } from './voucherTotals';

const line = (accountId: string, debit: string, credit: string): ManualLine => ({ accountId, debit, credit, narration: '' });

describe('voucherTotals', () => {
  it.each([
    ['amounts equal to the paise balance', [line('a', '100.004', ''), line('b', '', '100')], '100.00', '100.00', true],
    ['a paisa apart does not', [line('a', '100.006', ''), line('b', '', '100')], '100.01', '100.00', false],
    ['a line without an account does not', [line('a', '500', ''), line('', '', '500')], '500.00', '500.00', false],
    ['all blank shows zeros', [line('', '', ''), line('', '', '')], '0.00', '0.00', false],
    ['a negative amount does not', [line('a', '-5', ''), line('b', '', '-5')], '-5.00', '-5.00', false],
    ['a line with both sides does not', [line('a', '5', '5'), line('b', '', '0')], '5.00', '5.00', false],
  ])('%s', (_, lines, debit, credit, balanced) => {
    expect(voucherTotals(lines)).toEqual({ debit, credit, balanced });
  });

  it('clears the other side when one is typed, and sends blanks as null', () => {
    expect(withAmount(line('a', '50', ''), 'credit', '50')).toEqual(line('a', '', '50'));
    expect(withAmount(line('a', '50', ''), 'credit', ' ')).toEqual(line('a', '50', ' '));
    expect(toVoucherRequest('PAYMENT', '2026-11-10', ' Rent ', [{ accountId: 'a', debit: ' 10 ', credit: '', narration: ' ' }])).toEqual({
      voucherType: 'PAYMENT',
      voucherDate: '2026-11-10',
      narration: 'Rent',
      lines: [{ accountId: 'a', debit: '10', credit: null, narration: null }],
    });
  });
});

describe('labels', () => {
  it('shows codes and signed balances as the accounting screens do', () => {
    expect(codeLabel('CREDIT_NOTE')).toBe('Credit note');
    expect(codeLabel('SUNDRY_DEBTORS')).toBe('Sundry debtors');
    expect(drCr('-1500')).toBe('₹1,500.00 Cr');
    expect(drCr('0.00')).toBe('₹0.00');
    expect(drCr('12.50')).toBe('₹12.50 Dr');
    expect(resultText('Net', '-2500.00')).toBe('Net loss ₹2,500.00');
    expect(resultText('Net', '0.00')).toBe('Net profit ₹0.00');
  });
});

describe('the account request', () => {
  it('picks the first group of a new type and sends bank details only with a bank name', () => {
    expect(withType(NEW_ACCOUNT, 'ASSET').accountGroup).toBe('CASH');
    expect(withType(NEW_ACCOUNT, 'LIABILITY').accountGroup).toBe('SUNDRY_CREDITORS');
    const bank = { ...withType(NEW_ACCOUNT, 'ASSET'), accountGroup: 'BANK', code: '1020', name: 'HDFC' };
    expect(toAccountRequest({ ...bank, ifsc: 'hdfc0001234' }).bank).toBeNull();
    expect(toAccountRequest({ ...bank, bankName: 'HDFC Bank', ifsc: 'hdfc0001234', isDefaultBank: true }, 3)).toEqual({
      code: '1020',
      name: 'HDFC',
      accountType: 'ASSET',
      accountGroup: 'BANK',
      description: null,
      status: 'ACTIVE',
      version: 3,
      bank: { bankName: 'HDFC Bank', accountNumber: null, ifsc: 'HDFC0001234', branchName: null, isDefault: true },
    });
  });
});
