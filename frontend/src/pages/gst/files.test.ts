import { describe, expect, it } from 'vitest';
import { isEwayBillNo, isIrn, missingFieldsText } from './complianceRules';
import { currentPeriod, fileSafe, monthRange, plainQuantity, rateText } from './files';

describe('periods and file names', () => {
  it.each([
    ['2024-02', '2024-02-01', '2024-02-29'],
    ['2025-02', '2025-02-01', '2025-02-28'],
    ['2025-04', '2025-04-01', '2025-04-30'],
    ['2025-12', '2025-12-01', '2025-12-31'],
  ])('monthRange(%s) runs from %s to %s', (period, from, to) => {
    expect(monthRange(period)).toEqual({ from, to });
  });

  it('takes the current period from the UTC calendar', () => {
    expect(currentPeriod(new Date('2026-03-31T23:30:00+05:30'))).toBe('2026-03');
    expect(currentPeriod(new Date('2026-03-31T20:00:00-05:00'))).toBe('2026-04');
  });

  it('names payload files after the document with every slash a dash', () => {
    expect(fileSafe('INV/24-25/0012')).toBe('INV-24-25-0012');
  });

  it('shows rates and HSN quantities without trailing zeros', () => {
    expect([rateText('12.000'), rateText('2.500'), rateText('0.000')]).toEqual(['12%', '2.5%', '0%']);
    expect(plainQuantity('30.000')).toBe('30');
  });
});

describe('what the recording dialogs accept', () => {
  const irn = 'a'.repeat(64);
  it.each([
    [irn, true],
    [`  ${irn}  `, true],
    ['A'.repeat(64), true],
    ['a'.repeat(63), false],
    ['a'.repeat(65), false],
    [`${'a'.repeat(63)}g`, false],
  ])('IRN %#', (text, accepted) => {
    expect(isIrn(text)).toBe(accepted);
  });

  it.each([
    ['123456789012', true],
    ['12345678901', false],
    ['1234567890123', false],
    ['12345 678901', false],
  ])('e-way bill number %s', (text, accepted) => {
    expect(isEwayBillNo(text)).toBe(accepted);
  });

  it('lists the fields a payload lacks', () => {
    expect(missingFieldsText([])).toBeNull();
    expect(missingFieldsText(['BuyerDtls.Pin', 'BuyerDtls.Loc'])).toBe('Fill in before uploading: BuyerDtls.Pin, BuyerDtls.Loc');
  });
});
