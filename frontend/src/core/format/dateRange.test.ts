import { describe, expect, it } from 'vitest';
import { presetRange, rangeText } from './dateRange';

describe('presetRange', () => {
  it.each([
    ['TODAY', '2027-01-04', '2027-01-04', '2027-01-04'],
    ['THIS_MONTH', '2027-02-10', '2027-02-01', '2027-02-28'],
    ['THIS_MONTH', '2028-02-10', '2028-02-01', '2028-02-29'],
    ['LAST_MONTH', '2027-01-04', '2026-12-01', '2026-12-31'],
    ['LAST_MONTH', '2027-03-31', '2027-02-01', '2027-02-28'],
    ['THIS_FY', '2027-01-04', '2026-04-01', '2027-03-31'],
    ['THIS_FY', '2027-04-01', '2027-04-01', '2028-03-31'],
    ['THIS_FY', '2027-03-31', '2026-04-01', '2027-03-31'],
  ] as const)('%s on %s is %s to %s', (preset, today, from, to) => {
    expect(presetRange(preset, today)).toEqual({ from, to });
  });
});

describe('rangeText', () => {
  it.each([
    [{ from: '2027-01-01', to: '2027-01-31' }, '01/01/2027 – 31/01/2027'],
    [{ from: '2027-01-04', to: '2027-01-04' }, '04/01/2027'],
    [{ from: '2027-01-01', to: '' }, 'from 01/01/2027'],
    [{ from: '', to: '2027-01-31' }, 'up to 31/01/2027'],
    [{ from: '', to: '' }, 'all dates'],
  ])('%j reads %s', (range, text) => {
    expect(rangeText(range)).toBe(text);
  });
});
