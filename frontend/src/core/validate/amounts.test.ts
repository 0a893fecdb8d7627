import { describe, expect, it } from 'vitest';
import { amountProblem, type AmountRule } from './amounts';

const rupees: AmountRule = { scale: 2, money: true, max: '1180.5' };
const packs: AmountRule = { scale: 3, max: '10' };

describe('amountProblem', () => {
  it.each<[string, AmountRule, string | null]>([
    ['500', rupees, null],
    ['1180.50', rupees, null],
    ['1180.51', rupees, 'Must be at most ₹1,180.50'],
    ['99999.1234', rupees, 'Must be at most ₹1,180.50'],
    ['12.345', rupees, 'Up to 2 decimals'],
    ['0', rupees, 'Must be more than 0'],
    ['-5', rupees, 'Must be more than 0'],
    ['', rupees, 'Required'],
    ['', { ...rupees, optional: true }, null],
    ['abc', rupees, 'Enter a number'],
    ['1e3', rupees, 'Enter a number'],
    ['11', packs, 'Must be at most 10'],
    ['0.0001', packs, 'Up to 3 decimals'],
    ['2.5', { scale: 0 }, 'Whole numbers only'],
  ])('%j under %j: %s', (text, rule, expected) => {
    expect(amountProblem(text, rule)).toBe(expected);
  });
});
