import { describe, expect, it } from 'vitest';
import type { PaperFormat } from './paperFormats';
import { provisionalSlipDocument, slipEstimate, slipReference } from './provisionalSlip';
import type { SlipDraft } from './types';

const draft = (lines: SlipDraft['lines'], extra: Partial<SlipDraft> = {}): SlipDraft => ({
  id: 'a1b2c3d4-e5f6-4711-8000-000000000000',
  createdAt: '2026-03-05T10:04:00.000Z',
  customerName: 'Walk-in Ravi',
  customerPhone: '',
  lines,
  ...extra,
});

const PARTLY_PRICED = draft([
  { name: 'Cough Syrup 100ml', quantity: '2', mrp: 12.5 },
  { name: 'New Balm', quantity: '1', mrp: null },
]);
const UNPRICED = draft([{ name: 'New Balm', quantity: '3' }]);

const parse = (html: string) => new DOMParser().parseFromString(html, 'text/html');
const textOf = (html: string) => (parse(html).body.textContent ?? '').replace(/\s+/g, ' ');
const FORMATS: PaperFormat[] = ['A4', 'THERMAL_80', 'THERMAL_58'];

describe('provisional slip estimate', () => {
  it.each([
    ['every line priced', draft([{ name: 'A', quantity: '2', mrp: 12.5 }, { name: 'B', quantity: '3', mrp: 9.99 }]), '54.97', false],
    ['one line without MRP', PARTLY_PRICED, '25.00', true],
    ['no line with MRP', UNPRICED, null, true],
    ['a quantity that is not a number', draft([{ name: 'A', quantity: 'two', mrp: 10 }]), '0.00', false],
    // A float product would give 1.00 and 0.28.
    ['amounts ending in half a paisa', draft([{ name: 'A', quantity: '1', mrp: 1.005 }, { name: 'B', quantity: '0.5', mrp: 0.57 }]), '1.30', false],
  ])('%s', (_case, slip, total, partial) => {
    expect(slipEstimate(slip)).toMatchObject({ total, partial });
  });

  it.each(FORMATS)('prints the label and total on %s', (format) => {
    expect(textOf(provisionalSlipDocument(PARTLY_PRICED, 'Sunrise Pharma', format))).toContain(
      'Estimated total (some prices unknown)₹25.00',
    );
    const unpriced = textOf(provisionalSlipDocument(UNPRICED, 'Sunrise Pharma', format));
    expect(unpriced).toContain('Estimated total (some prices unknown)—');
    expect(unpriced).not.toContain('₹');
  });
});

describe('provisional slip document', () => {
  it('carries the reference, the warning and the disclaimer, on every paper', () => {
    expect(slipReference('a1b2c3d4-e5f6')).toBe('OD-A1B2C3D4');
    for (const format of FORMATS) {
      const html = provisionalSlipDocument(PARTLY_PRICED, 'Sunrise Pharma', format);
      const text = textOf(html);
      expect(parse(html).title).toBe('OD-A1B2C3D4 provisional');
      expect(text).toContain('Ref OD-A1B2C3D4');
      expect(text).toContain('PROVISIONAL ORDER SLIPNOT A TAX INVOICE — NOT FINALIZED');
      expect(text).toContain('Amounts are estimates at the MRP last downloaded to this device; stock is not confirmed.');
      expect(parse(html).querySelector('.warning')).not.toBeNull();
    }
  });

  it.each([
    [undefined, null],
    [1, null],
    [2, 'REPRINT · copy 2'],
    [3, 'REPRINT · copy 3'],
  ])('copy %s prints reprint mark %s', (copy, mark) => {
    for (const format of FORMATS) {
      const reprint = parse(provisionalSlipDocument(PARTLY_PRICED, 'Sunrise Pharma', format, copy)).querySelector('.reprint');
      expect(reprint?.textContent ?? null).toBe(mark);
    }
  });

  it('prints per-line estimates, "price n/a" on a roll and "n/a" on A4 without MRP', () => {
    const roll = textOf(provisionalSlipDocument(PARTLY_PRICED, 'Sunrise Pharma', 'THERMAL_80'));
    expect(roll).toContain('2 sale pack × est. ₹12.50₹25.00');
    expect(roll).toContain('1 sale pack × price n/a—');
    const rows = [...parse(provisionalSlipDocument(PARTLY_PRICED, 'Sunrise Pharma', 'A4')).querySelectorAll('table.lines tbody tr')];
    expect(rows.map((row) => [...row.querySelectorAll('td')].map((cell) => cell.textContent))).toEqual([
      ['1', 'Cough Syrup 100ml', '2', '₹12.50', '₹25.00'],
      ['2', 'New Balm', '1', 'n/a', '—'],
    ]);
  });

  it('escapes draft and company texts', () => {
    const html = provisionalSlipDocument(draft([{ name: '<b>X</b>', quantity: '1', mrp: 1 }], { customerName: '<i>R</i>' }), 'A&B', 'A4');
    expect(parse(html).querySelector('b i, i')).toBeNull();
    expect(textOf(html)).toContain('<b>X</b>');
    expect(textOf(html)).toContain('A&B');
  });
});
