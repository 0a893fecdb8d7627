import { describe, expect, it } from 'vitest';
import {
  compareUnits,
  formatPaise,
  formatThousandths,
  multiply,
  paiseOf,
  roundToRupee,
  sumUnits,
  thousandthsOf,
  toPaise,
  toUnits,
  unitsToPlainText,
  unitsToText,
} from './money';

describe('decimal text to paise', () => {
  it.each([
    // Where Math.round(Number(x) * 100) gives 100, 28 and 401.
    ['1.005', 101n],
    ['0.285', 29n],
    ['4.015', 402n],
    ['-1.005', -101n],
    ['-0.004', 0n],
    [' 12.5 ', 1250n],
    ['.5', 50n],
    ['7.', 700n],
    ['1e2', 10000n],
    ['1.2345e1', 1235n],
    ['99999999999999.99', 9999999999999999n],
    [1.005, 101n],
    [0.1 + 0.2, 30n],
    [12, 1200n],
    [3n, 300n],
  ])('%s is %s paise', (input, paise) => {
    expect(toPaise(input)).toBe(paise);
  });

  it.each(['', '  ', '.', 'abc', '1.2.3', '--1', '1,000', null, undefined, Number.NaN, Infinity])(
    'reads %s as nothing',
    (input) => {
      expect(toPaise(input)).toBeNull();
      expect(paiseOf(input)).toBe(0n);
    },
  );

  it('keeps quantities to the thousandth, rounding the fourth decimal away from zero', () => {
    expect(thousandthsOf('2.0005')).toBe(2001n);
    expect(thousandthsOf('-2.0005')).toBe(-2001n);
    expect(toUnits('0.1', 3)).toBe(100n);
  });
});

describe('arithmetic', () => {
  it('adds in whole paise, so 0.1 + 0.2 is 0.30 and three thirds of 100 print as 99.99', () => {
    expect(sumUnits(['0.1', '0.2'], 2)).toBe(30n);
    expect(sumUnits(['33.333', '33.333', '33.333'], 2)).toBe(9999n);
    expect(sumUnits(['1', '', null, 'x', 2], 2)).toBe(300n);
  });

  it.each([
    // MRP (paise) × quantity (thousandths) → paise, half away from zero.
    [1005n, 2, 1500n, 3, 1508n], // 10.05 × 1.5 = 15.075
    [1005n, 2, -1500n, 3, -1508n],
    [3333n, 2, 333n, 3, 1110n], // 33.33 × 0.333 = 11.09889
    [250n, 2, 2000n, 3, 500n],
  ])('%s@%s × %s@%s is %s paise', (a, aScale, b, bScale, expected) => {
    expect(multiply(a, aScale, b, bScale, 2)).toBe(expected);
  });

  it('compares like a sort comparator', () => {
    expect([compareUnits(1n, 2n), compareUnits(2n, 2n), compareUnits(3n, 2n)]).toEqual([-1, 0, 1]);
  });

  it.each([
    [10049n, 10000n, -49n],
    [10050n, 10100n, 50n],
    [10051n, 10100n, 49n],
    [-10050n, -10100n, -50n],
    [0n, 0n, 0n],
  ])('rounds %s paise to the rupee as %s (round-off %s)', (paise, rounded, roundOff) => {
    expect(roundToRupee(paise)).toEqual({ rounded, roundOff });
  });
});

describe('text and formats', () => {
  it.each([
    [1250n, 2, '12.50', '12.5'],
    [5n, 2, '0.05', '0.05'],
    [-5n, 2, '-0.05', '-0.05'],
    [5000n, 3, '5.000', '5'],
    [0n, 2, '0.00', '0'],
  ])('%s at scale %s is %s (plain %s)', (units, scale, text, plain) => {
    expect(unitsToText(units, scale)).toBe(text);
    expect(unitsToPlainText(units, scale)).toBe(plain);
  });

  it.each([
    [123456750n, '₹12,34,567.50'],
    [0n, '₹0.00'],
    [99n, '₹0.99'],
    [100000n, '₹1,000.00'],
    [-123400n, '-₹1,234.00'],
    [10000000000n, '₹10,00,00,000.00'],
  ])('formats %s paise as %s, as en-IN does', (paise, text) => {
    expect(formatPaise(paise)).toBe(text);
  });

  it('agrees with the en-IN currency format', () => {
    const format = new Intl.NumberFormat('en-IN', { style: 'currency', currency: 'INR', minimumFractionDigits: 2 });
    for (const text of ['0', '1.5', '999', '1000', '123456.78', '1234567.5', '-42.1', '987654321.09']) {
      expect(formatPaise(paiseOf(text))).toBe(format.format(Number(text)));
    }
  });

  it('formats thousandths as quantities without trailing zeros', () => {
    expect(formatThousandths(2500n)).toBe('2.5');
    expect(formatThousandths(1235n)).toBe('1.235');
    expect(formatThousandths(1234567000n)).toBe('12,34,567');
  });
});
