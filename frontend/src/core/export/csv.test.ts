import { describe, expect, it } from 'vitest';
import { csvAmount, toCsv } from './csv';

describe('csvAmount', () => {
  it.each([
    ['1234567.5', '12,34,567.50'],
    [-45, '-45.00'],
    ['0', '0.00'],
    [null, ''],
  ])('%j → %s', (value, text) => {
    expect(csvAmount(value)).toBe(text);
  });
});

describe('toCsv', () => {
  it('quotes what needs quoting, keeps amounts as they are and never lets a cell run as a formula', () => {
    expect(toCsv(['Invoice', 'Customer', 'Total'], [['INV-1', 'Shah, "Asha" Medicals', '12,34,567.50'], ['INV-2', '=HYPERLINK("x")', '-45.00']])).toBe(
      'Invoice,Customer,Total\r\nINV-1,"Shah, ""Asha"" Medicals","12,34,567.50"\r\nINV-2,"\'=HYPERLINK(""x"")",-45.00\r\n',
    );
  });
});
