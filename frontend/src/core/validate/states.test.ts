import { describe, expect, it } from 'vitest';
import { STATES, stateLabel, stateName } from './states';

describe('state table', () => {
  it('offers 37 states in code order without 25 and 28', () => {
    const codes = STATES.map((state) => state.code);
    expect(codes).toHaveLength(37);
    expect([...codes].sort()).toEqual(codes);
    expect(codes).not.toContain('25');
    expect(codes).not.toContain('28');
    expect(codes.at(-1)).toBe('97');
  });

  it.each([
    ['27', 'Maharashtra'],
    ['26', 'Dadra and Nagar Haveli and Daman and Diu'],
    ['97', 'Other Territory'],
    ['25', ''],
    ['', ''],
    [null, ''],
  ])('name of %j is %j', (code, name) => {
    expect(stateName(code)).toBe(name);
  });

  it('labels an option with code, dash and name', () => {
    expect(stateLabel({ code: '29', name: 'Karnataka' })).toBe('29 - Karnataka');
  });
});
