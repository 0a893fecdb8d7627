import { describe, expect, it } from 'vitest';
import { blankToNull, nullToBlank } from './conversions';

describe('blankToNull', () => {
  it('turns blank texts into null and keeps every other value', () => {
    const sent = blankToNull({
      name: 'Ravi Medicals',
      gstin: '',
      phone: '   ',
      creditDays: 0,
      active: false,
      address: { line1: '12 MG Road', line2: '' },
      lines: [{ batchNo: '', quantity: '2' }],
    });
    expect(sent).toEqual({
      name: 'Ravi Medicals',
      gstin: null,
      phone: null,
      creditDays: 0,
      active: false,
      address: { line1: '12 MG Road', line2: null },
      lines: [{ batchNo: null, quantity: '2' }],
    });
  });
});

describe('nullToBlank', () => {
  it('turns missing values into empty text and keeps every other value', () => {
    const filled = nullToBlank({
      name: 'Ravi Medicals',
      gstin: null,
      email: undefined,
      creditLimit: 5000,
      blocked: false,
      address: { line2: null },
    });
    expect(filled).toEqual({
      name: 'Ravi Medicals',
      gstin: '',
      email: '',
      creditLimit: 5000,
      blocked: false,
      address: { line2: '' },
    });
  });
});
