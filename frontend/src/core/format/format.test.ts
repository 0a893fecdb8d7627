import { afterEach, describe, expect, it, vi } from 'vitest';
import { codeText, dayFirstDates, formatDate, formatDateTime, formatDeduction, formatDrCr, formatMoney, formatQuantity, nameWithStrength, today } from './format';

describe('formatMoney', () => {
  it.each([
    [1234567.5, '₹12,34,567.50'],
    ['1234567.5', '₹12,34,567.50'],
    [125000000, '₹12,50,00,000.00'],
    [0, '₹0.00'],
    ['0', '₹0.00'],
    [-45.678, '-₹45.68'],
    [null, '—'],
    [undefined, '—'],
    ['', '—'],
    ['  ', '—'],
    ['abc', '—'],
  ])('%j → %s', (value, expected) => {
    expect(formatMoney(value)).toBe(expected);
  });
});

describe('formatDeduction', () => {
  it.each([
    ['12', '−₹12.00'],
    ['-12', '−₹12.00'],
    ['0', '₹0.00'],
    ['-0.001', '₹0.00'],
    [null, '—'],
  ])('%j → %s', (value, expected) => {
    expect(formatDeduction(value)).toBe(expected);
  });
});

describe('formatDrCr', () => {
  it.each([
    ['1600', '₹1,600.00 Dr'],
    ['-300.5', '₹300.50 Cr'],
    ['0.00', '₹0.00'],
    ['-0.001', '₹0.00'],
    [null, '—'],
  ])('%j → %s', (value, expected) => {
    expect(formatDrCr(value)).toBe(expected);
  });
});

describe('dayFirstDates', () => {
  it('writes every ISO date of a message day first and leaves other digits alone', () => {
    expect(dayFirstDates('Batch B1 expired on 2026-03-05; period 2025-04-01 to 2026-03-31 is closed'))
      .toBe('Batch B1 expired on 05/03/2026; period 01/04/2025 to 31/03/2026 is closed');
    expect(dayFirstDates('Invoice SI-2026-0001 for 12 strips')).toBe('Invoice SI-2026-0001 for 12 strips');
  });
});

describe('formatQuantity', () => {
  it.each([
    ['2.50', '2.5'],
    [1.23456, '1.235'],
    [10, '10'],
    [123456.7, '1,23,456.7'],
    [0, '0'],
    [null, '—'],
    ['', '—'],
  ])('%j → %s', (value, expected) => {
    expect(formatQuantity(value)).toBe(expected);
  });
});

describe('formatDate and formatDateTime', () => {
  it('shows a calendar date with two-digit day, short month and full year', () => {
    expect(formatDate('2026-03-05')).toBe('05/03/2026');
  });

  it('keeps a calendar date on its own day west of Greenwich', async () => {
    // Midnight UTC is still the previous evening in New York.
    const env = (globalThis as unknown as { process: { env: Record<string, string | undefined> } }).process.env;
    const savedZone = env.TZ;
    env.TZ = 'America/New_York';
    try {
      vi.resetModules();
      const fresh = await import('./format');
      expect(fresh.formatDate('2026-01-01')).toBe('01/01/2026');
    } finally {
      if (savedZone === undefined) delete env.TZ;
      else env.TZ = savedZone;
    }
  });

  it.each([null, undefined, ''])('shows an em dash for %j', (value) => {
    expect(formatDate(value)).toBe('—');
    expect(formatDateTime(value)).toBe('—');
  });

  it('shows an unreadable text as it came instead of failing', () => {
    expect(formatDate('not a date')).toBe('not a date');
    expect(formatDateTime('soon')).toBe('soon');
  });

  it('adds two-digit hours and minutes to the date', () => {
    const moment = new Date(2026, 2, 5, 9, 4);
    expect(formatDateTime(moment)).toMatch(/^05\/03\/2026, 09:04\s?am$/i);
  });
});

describe('today', () => {
  afterEach(() => {
    vi.useRealTimers();
  });

  it.each([
    // 00:00 to 05:30 in India is still the previous UTC day.
    ['2026-03-04T18:30:00Z', '2026-03-04'], // 00:00 IST 5 March
    ['2026-03-04T23:59:59Z', '2026-03-04'], // 05:29 IST 5 March
    ['2026-03-05T00:00:00Z', '2026-03-05'], // 05:30 IST 5 March
    ['2026-12-31T23:00:00Z', '2026-12-31'],
  ])('at %s is %s', (instant, expected) => {
    vi.useFakeTimers();
    vi.setSystemTime(new Date(instant));
    expect(today()).toBe(expected);
  });
});

describe('nameWithStrength', () => {
  it.each([
    ['Amlodipine 10 mg Tablet', '10 mg', 'Amlodipine 10 mg Tablet'],
    ['Amlodipine 10MG Tablet', '10 mg', 'Amlodipine 10MG Tablet'],
    ['Amlodipine', '10 mg', 'Amlodipine 10 mg'],
    ['Dolo 650', null, 'Dolo 650'],
    ['Dolo', ' ', 'Dolo'],
  ])('%s with %j is %s', (name, strength, expected) => {
    expect(nameWithStrength(name, strength)).toBe(expected);
  });
});

describe('codeText', () => {
  it('turns underscores into spaces', () => {
    expect(codeText('PARTIALLY_PAID')).toBe('PARTIALLY PAID');
  });
});
