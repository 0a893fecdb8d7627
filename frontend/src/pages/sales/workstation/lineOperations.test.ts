import { describe, expect, it } from 'vitest';
import { newLine, type EditorLine } from '../salesRequest';
import { invoiceLine } from '../testFixtures';
import { addOrIncrement, lineAmount, movedSelection, selectionAfterRemoval, stepQuantity } from './lineOperations';

const line = (productId: string, quantity: string, extra: Partial<EditorLine> = {}): EditorLine => ({
  ...newLine(productId, productId.toUpperCase(), []),
  packingId: 'k-strip',
  quantity,
  ...extra,
});

describe('addOrIncrement', () => {
  it.each([
    {
      case: 'a new product is appended',
      lines: [line('p1', '2')],
      added: line('p2', '1'),
      quantities: ['2', '1'],
      index: 1,
    },
    {
      case: 'the same product and pack gets one more',
      lines: [line('p2', '1'), line('p1', '2')],
      added: line('p1', '1'),
      quantities: ['1', '3'],
      index: 1,
    },
    {
      case: 'a quantity that is not a number counts as 0',
      lines: [line('p1', 'abc')],
      added: line('p1', '1'),
      quantities: ['1'],
      index: 0,
    },
    {
      case: 'decimals add without float noise',
      lines: [line('p1', '0.1')],
      added: line('p1', '0.2'),
      quantities: ['0.3'],
      index: 0,
    },
    {
      case: 'another pack of the same product is a line of its own',
      lines: [line('p1', '2', { packingId: 'k-tab' })],
      added: line('p1', '1'),
      quantities: ['2', '1'],
      index: 1,
    },
    {
      case: 'a line with a chosen batch is left alone',
      lines: [line('p1', '2', { batchId: 'b-1' })],
      added: line('p1', '1'),
      quantities: ['2', '1'],
      index: 1,
    },
    {
      case: 'the first line without a chosen batch takes the scan',
      lines: [line('p1', '2', { batchId: 'b-1' }), line('p1', '4')],
      added: line('p1', '1'),
      quantities: ['2', '5'],
      index: 1,
    },
  ])('$case', ({ lines, added, quantities, index }) => {
    const before = lines.map((item) => item.quantity);
    const result = addOrIncrement(lines, added);
    expect(result.lines.map((item) => item.quantity)).toEqual(quantities);
    expect(result.index).toBe(index);
    expect(lines.map((item) => item.quantity)).toEqual(before);
  });
});

describe('stepQuantity', () => {
  it.each([
    ['1', 1, '2'],
    ['1', -1, '1'],
    ['3', -1, '2'],
    ['abc', 1, '1'],
    ['', -1, '1'],
    ['2.5', 1, '3.5'],
    ['1.5', -1, '1'],
  ])('%s stepped by %i is %s', (quantity, delta, expected) => {
    expect(stepQuantity(quantity, delta)).toBe(expected);
  });
});

describe('line selection', () => {
  it.each([
    // [selected, count, delta, expected]
    [-1, 3, -1, 1],
    [-1, 3, 1, 2],
    [0, 3, -1, 0],
    [1, 3, 1, 2],
  ])('from %i of %i lines, moving %i selects %i', (selected, count, delta, expected) => {
    expect(movedSelection(selected, count, delta)).toBe(expected);
  });

  it.each([
    // [selected, remaining lines, expected]
    [2, 2, 1],
    [0, 2, 0],
    [-1, 2, -1],
    [0, 0, -1],
  ])('selection %i with %i lines left becomes %i', (selected, remaining, expected) => {
    expect(selectionAfterRemoval(selected, remaining)).toBe(expected);
  });
});

describe('lineAmount', () => {
  const priced = [
    invoiceLine({ batchNo: 'A', lineTotal: '33.33' }),
    invoiceLine({ productId: 'p2', lineTotal: '10.00' }),
    invoiceLine({ batchNo: 'B', lineTotal: '66.67' }),
    invoiceLine({ packingId: 'k-tab', lineTotal: '5.00' }),
  ];

  it('adds the batches of one product and pack in paise', () => {
    expect(lineAmount(priced, { productId: 'p1', packingId: 'k-strip' })).toBe(10000n);
    expect(lineAmount(priced, { productId: 'p1', packingId: 'k-tab' })).toBe(500n);
  });

  it('has no amount for a line the answer does not price yet', () => {
    expect(lineAmount(priced, { productId: 'p3', packingId: 'k-strip' })).toBeNull();
  });
});
