import { describe, expect, it } from 'vitest';
import type { InvoiceType, PaymentMode } from '../types';
import { billPayments, isCashShort, type CounterPayment } from './payment';

const paying = (mode: PaymentMode, received: string, reference = ''): CounterPayment => ({ mode, received, reference });

describe('the payment posted with a bill', () => {
  it.each<{ case: string; type: InvoiceType; payment: CounterPayment; total: number | null; sent: unknown[] }>([
    {
      case: 'retail cash pays the total, whatever was handed over',
      type: 'RETAIL',
      payment: paying('CASH', '200'),
      total: 118,
      sent: [{ mode: 'CASH', amount: '118.00', referenceNo: '' }],
    },
    {
      case: 'retail UPI pays the total with nothing typed, with its reference',
      type: 'RETAIL',
      payment: paying('UPI', '', ' UTR-77 '),
      total: 118.5,
      sent: [{ mode: 'UPI', amount: '118.50', referenceNo: ' UTR-77 ' }],
    },
    {
      case: 'wholesale pays what was typed',
      type: 'WHOLESALE',
      payment: paying('CASH', '500'),
      total: 1200,
      sent: [{ mode: 'CASH', amount: '500.00', referenceNo: '' }],
    },
    {
      case: 'wholesale pays at most the total',
      type: 'WHOLESALE',
      payment: paying('CHEQUE', '1500', 'CHQ-1'),
      total: 1200,
      sent: [{ mode: 'CHEQUE', amount: '1200.00', referenceNo: 'CHQ-1' }],
    },
    { case: 'wholesale with nothing typed goes on credit', type: 'WHOLESALE', payment: paying('CASH', ''), total: 1200, sent: [] },
    { case: 'wholesale with text that is no number goes on credit', type: 'WHOLESALE', payment: paying('CASH', 'x'), total: 1200, sent: [] },
    { case: 'wholesale with a negative amount goes on credit', type: 'WHOLESALE', payment: paying('CASH', '-5'), total: 1200, sent: [] },
    { case: 'no total, no payment', type: 'RETAIL', payment: paying('CASH', '200'), total: null, sent: [] },
  ])('$case', ({ type, payment, total, sent }) => {
    expect(billPayments(type, payment, total)).toEqual(sent);
  });
});

describe('the cash shortfall', () => {
  it.each<[string, InvoiceType, CounterPayment, number | null, boolean]>([
    ['cash below the total', 'RETAIL', paying('CASH', '100'), 118, true],
    ['cash that is not a number', 'RETAIL', paying('CASH', 'abc'), 118, true],
    ['cash equal to the total', 'RETAIL', paying('CASH', '118.00'), 118, false],
    ['nothing typed', 'RETAIL', paying('CASH', '  '), 118, false],
    ['UPI below the total', 'RETAIL', paying('UPI', '100'), 118, false],
    ['wholesale cash below the total', 'WHOLESALE', paying('CASH', '100'), 118, false],
    ['no total yet', 'RETAIL', paying('CASH', '100'), null, false],
  ])('%s: short is %s', (_, type, payment, total, short) => {
    expect(isCashShort(type, payment, total)).toBe(short);
  });
});
