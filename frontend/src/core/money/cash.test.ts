import { describe, expect, it } from 'vitest';
import { cashShortfall, changeDue } from './cash';

describe('cash at the counter, in paise', () => {
  it.each([
    // [received, total, change, shortfall]
    ['200', '118', 8200n, 0n],
    ['118', '118.00', 0n, 0n],
    ['100', '118', 0n, 1800n],
    ['abc', '118', 0n, 11800n],
    ['', null, 0n, 0n],
    ['50', null, 5000n, 0n],
    ['100.10', '99.9', 20n, 0n],
    ['0.1', 0.3, 0n, 20n],
  ])('%j received against %j: change %s, short %s', (received, total, change, shortfall) => {
    expect(changeDue(received, total)).toBe(change);
    expect(cashShortfall(received, total)).toBe(shortfall);
  });
});
