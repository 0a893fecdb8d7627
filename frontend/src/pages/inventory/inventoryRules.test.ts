import { describe, expect, it } from 'vitest';
import { firstUnderscoreText } from './codes';
import { countDifference, shownCount, unsavedEntries } from './countSheet';
import { adjustmentReady, openingItem, openingReady, transferReady, withPicked, type DocumentLine, type OpeningLine } from './documentLines';
import { canApplyStatus } from './ProductStockDialog';
import { isLow } from './StockPage';
import type { CountItem } from './types';

const line = (batchId: string, quantity: string): DocumentLine => ({
  batchId,
  productName: 'Dolo 650',
  batchNo: batchId.toUpperCase(),
  expiryDate: '2028-01-31',
  available: '100',
  quantity,
});

describe('document lines', () => {
  it('moves a batch picked again to the end with a blank quantity', () => {
    const lines = withPicked([line('a', '5'), line('b', '7')], line('a', 'ignored'));
    expect(lines.map((l) => [l.batchId, l.quantity])).toEqual([
      ['b', '7'],
      ['a', ''],
    ]);
  });

  it.each([
    ['w1', 'w2', ['5'], true],
    ['w1', 'w1', ['5'], false],
    ['w1', '', ['5'], false],
    ['w1', 'w2', [], false],
    ['w1', 'w2', ['0'], false],
    ['w1', 'w2', ['-1'], false],
    ['w1', 'w2', ['5', ''], false],
    ['w1', 'w2', ['0.001'], true],
  ])('a transfer %s → %s with %j may be created: %s', (from, to, quantities, ready) => {
    expect(transferReady(from, to, quantities.map((q, i) => line(`b${i}`, q)))).toBe(ready);
  });

  it.each([
    ['-5', true],
    ['12.5', true],
    ['0', false],
    ['', false],
    ['  ', false],
    ['abc', false],
  ])('an adjustment change of %j may be posted: %s', (quantity, ready) => {
    expect(adjustmentReady('w1', 'Breakage', [line('a', quantity)])).toBe(ready);
  });

  it('needs a warehouse and a reason for a correction', () => {
    expect(adjustmentReady('', 'Breakage', [line('a', '1')])).toBe(false);
    expect(adjustmentReady('w1', '  ', [line('a', '1')])).toBe(false);
  });

  it('sends opening lines trimmed, in the case typed, with a blank cost as null', () => {
    const opening: OpeningLine = { productId: 'p1', productName: 'Dolo', batchNo: ' dl-1 ', expiryDate: '2028-01-31', mrp: '30', unitCost: ' ', quantity: '100' };
    expect(openingReady('w1', 'Opening stock', [opening])).toBe(true);
    expect(openingReady('w1', 'Opening stock', [{ ...opening, batchNo: ' ' }])).toBe(false);
    expect(openingReady('w1', 'Opening stock', [{ ...opening, expiryDate: '' }])).toBe(false);
    expect(openingReady('w1', 'Opening stock', [{ ...opening, quantity: '0' }])).toBe(false);
    expect(openingItem(opening)).toEqual({ productId: 'p1', batchNo: 'dl-1', mfgDate: null, expiryDate: '2028-01-31', mrp: '30', unitCost: null, quantity: '100' });
  });
});

describe('the count sheet', () => {
  const item = (countedQuantity: string | null): CountItem => ({
    batchId: 'b1',
    productName: 'Dolo 650',
    batchNo: 'DL1',
    expiryDate: '2028-01-31',
    systemQuantity: '10.000',
    countedQuantity,
  });

  it.each([
    [null, {}, null],
    [null, { b1: '8' }, '-2'],
    [null, { b1: '10' }, '0'],
    ['12.000', {}, '2'],
    ['12.000', { b1: '  ' }, '2'], // an emptied field keeps the saved count
    ['12.000', { b1: '9.5' }, '-0.5'],
    [null, { b1: 'many' }, null],
  ] as const)('saved %j with entries %j differs by %j', (saved, drafts, expected) => {
    expect(countDifference(item(saved), drafts)).toBe(expected);
  });

  it('shows the unsaved entry, else the saved count, and sends only non-blank entries', () => {
    expect(shownCount(item('12.000'), {})).toBe('12.000');
    expect(shownCount(item('12.000'), { b1: '' })).toBe('');
    expect(unsavedEntries({ b1: ' 7 ', b2: '  ' })).toEqual([{ batchId: 'b1', countedQuantity: '7' }]);
  });
});

describe('stock rules of the screens', () => {
  it.each([
    ['0', null, true],
    ['1', null, false],
    ['5', '5', true],
    ['5.001', '5', false],
  ] as const)('available %s with reorder level %j is low: %s', (available, reorderLevel, low) => {
    expect(isLow({ available, reorderLevel })).toBe(low);
  });

  it('needs a reason to move a batch away from ACTIVE only', () => {
    expect(canApplyStatus('ACTIVE', '')).toBe(true);
    expect(canApplyStatus('BLOCKED', '')).toBe(false);
    expect(canApplyStatus('QUARANTINED', ' Damaged ')).toBe(true);
  });

  it('shows only the first underscore of a type as a space', () => {
    expect(firstUnderscoreText('NEAR_EXPIRY')).toBe('NEAR EXPIRY');
    expect(firstUnderscoreText('VERY_NEAR_EXPIRY')).toBe('VERY NEAR_EXPIRY');
  });
});
