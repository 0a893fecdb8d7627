import { afterEach, describe, expect, it } from 'vitest';
import { WORKSTATION_PRINT_KEY } from '../core/storage';
import { counterPaper, readWorkstationPrintPrefs, writeWorkstationPrintPrefs } from './workstationPrint';

afterEach(() => localStorage.clear());

describe('workstation print preferences', () => {
  it.each([
    ['nothing stored', null, { format: '', autoPrint: true }],
    ['text that is not JSON', '{format:', { format: '', autoPrint: true }],
    ['JSON that is not an object', '"A4"', { format: '', autoPrint: true }],
    ['a partial object', '{"autoPrint":false}', { format: '', autoPrint: false }],
    ['a full object', '{"format":"THERMAL_58","autoPrint":false}', { format: 'THERMAL_58', autoPrint: false }],
    ['an unknown paper', '{"format":"LETTER","autoPrint":false}', { format: '', autoPrint: false }],
  ])('read with %s', (_case, stored, expected) => {
    if (stored !== null) localStorage.setItem(WORKSTATION_PRINT_KEY, stored);
    expect(readWorkstationPrintPrefs()).toEqual(expected);
  });

  it('writes the whole object to plain local storage and reads it back', () => {
    writeWorkstationPrintPrefs({ format: 'THERMAL_80', autoPrint: false });
    expect(JSON.parse(localStorage.getItem(WORKSTATION_PRINT_KEY) ?? '')).toEqual({ format: 'THERMAL_80', autoPrint: false });
    expect(readWorkstationPrintPrefs()).toEqual({ format: 'THERMAL_80', autoPrint: false });
  });

  it('an empty paper choice means the tenant default', () => {
    expect(counterPaper({ format: '', autoPrint: true }, 'A4')).toBe('A4');
    expect(counterPaper({ format: 'THERMAL_58', autoPrint: true }, 'A4')).toBe('THERMAL_58');
  });
});
