import { describe, expect, it } from 'vitest';
import { expiryNote, isExpired } from './expiry';

describe('expiryNote', () => {
  it.each([
    ['2027-01-03', 'expired', true],
    ['2027-01-04', 'expires today', false],
    ['2027-01-05', 'expires in 1 day', false],
    ['2027-01-27', 'expires in 23 days', false],
    ['2027-04-04', 'expires in 90 days', false],
    ['2027-04-05', null, false],
    [null, null, false],
  ])('%s on 2027-01-04: %s', (expiry, note, expired) => {
    expect(expiryNote(expiry, '2027-01-04')).toBe(note);
    expect(isExpired(expiry, '2027-01-04')).toBe(expired);
  });
});
