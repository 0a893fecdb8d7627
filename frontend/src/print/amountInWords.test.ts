import { describe, expect, it } from 'vitest';
import { amountInWords } from './amountInWords';

describe('amountInWords', () => {
  it.each([
    ['123456.78', 'Rupees One Lakh Twenty-Three Thousand Four Hundred Fifty-Six and Seventy-Eight Paise Only'],
    ['1180.50', 'Rupees One Thousand One Hundred Eighty and Fifty Paise Only'],
    ['12345678', 'Rupees One Crore Twenty-Three Lakh Forty-Five Thousand Six Hundred Seventy-Eight Only'],
    ['0.5', 'Fifty Paise Only'],
    ['0', 'Rupees Zero Only'],
    ['-20', 'Minus Rupees Twenty Only'],
    ['10000000000', 'Rupees One Thousand Crore Only'],
    [null, ''],
  ])('%j → %s', (value, words) => {
    expect(amountInWords(value)).toBe(words);
  });
});
