import { describe, expect, it } from 'vitest';
import {
  MESSAGES,
  dosageFormText,
  newProductValues,
  productSchema,
  splitBarcodes,
  toRequest,
  valuesFromEnvelope,
  type ProductValues,
} from './productForm';
import { envelope } from './testFixtures';
import type { Packing } from './types';

const valid = (extra: Partial<ProductValues> = {}): ProductValues => ({
  ...newProductValues(),
  name: 'Paracetamol',
  hsnCode: '3004',
  taxProfileId: 'gst12',
  mrp: '30',
  ...extra,
});

/** Each field's first message, as the form shows them. */
function messages(values: ProductValues): Record<string, string> {
  const result = productSchema.safeParse(values);
  if (result.success) return {};
  const found: Record<string, string> = {};
  for (const issue of result.error.issues) found[issue.path.join('.')] ??= issue.message;
  return found;
}

describe('productSchema', () => {
  it.each([
    ['PTS above MRP without PTR', { mrp: '30', ptr: '', pts: '35' }, {}],
    ['PTS above MRP and above PTR', { mrp: '30', ptr: '25', pts: '35' }, { pts: MESSAGES.ptsAbovePtr }],
    ['PTS above PTR, PTR below MRP', { mrp: '30', ptr: '20', pts: '21' }, { pts: MESSAGES.ptsAbovePtr }],
    ['PTR above MRP', { mrp: '30', ptr: '30.5' }, { ptr: MESSAGES.ptrAboveMrp }],
    // Numeric, not text, comparison: "9" sorts after "10" as text.
    ['prices compared as numbers', { mrp: '10', ptr: '9', pts: '8.5', sellingPrice: '9.99' }, {}],
    ['selling price above MRP', { mrp: '30', sellingPrice: '31' }, { sellingPrice: MESSAGES.sellingAboveMrp }],
    ['five decimals', { mrp: '30.12345' }, { mrp: MESSAGES.price }],
    ['a price beyond the range', { mrp: '123456789012' }, { mrp: MESSAGES.priceRange }],
    ['a price that is no number', { mrp: '-5' }, { mrp: MESSAGES.priceNumber }],
    ['MRP missing', { mrp: '' }, { mrp: MESSAGES.required }],
    ['HSN too short', { hsnCode: '300' }, { hsnCode: MESSAGES.hsn }],
    ['code with a space', { code: 'PARA 500' }, { code: MESSAGES.code }],
    ['31-letter code', { code: 'A'.repeat(31) }, { code: MESSAGES.code }],
    ['discount above 100', { maxDiscountPct: '100.5' }, { maxDiscountPct: MESSAGES.percent }],
    ['negative reorder level', { reorderLevel: '-1' }, { reorderLevel: MESSAGES.notNegative }],
    ['blank name', { name: '   ' }, { name: MESSAGES.required }],
  ] as const)('%s', (_case, extra, expected) => {
    expect(messages(valid(extra))).toEqual(expected);
  });

  it('refuses packings without a pack of one base unit, below the table', () => {
    const found = messages(valid({ packings: [{ id: '', unitCode: 'STRIP', label: 'Strip of 10', unitsPerPack: '10' }] }));
    expect(found).toEqual({ packings: MESSAGES.noBasePacking });
  });

  it('checks each packing row and the list as a whole', () => {
    const found = messages(
      valid({
        packings: [
          { id: '', unitCode: 'TAB', label: 'Tablet', unitsPerPack: '1' },
          { id: '', unitCode: '', label: ' ', unitsPerPack: '2.5' },
          { id: '', unitCode: 'BOX', label: 'Box', unitsPerPack: '0' },
        ],
      }),
    );
    expect(found).toEqual({
      'packings.1.unitCode': MESSAGES.unit,
      'packings.1.label': MESSAGES.label,
      'packings.1.unitsPerPack': MESSAGES.wholeUnits,
      'packings.2.unitsPerPack': MESSAGES.positive,
    });
    expect(messages(valid({ packings: [] }))).toEqual({ packings: MESSAGES.noPacking });
  });

  it('reports the price rules even while other fields are still wrong', () => {
    expect(messages(valid({ name: '', mrp: '10', ptr: '12' }))).toEqual({ name: MESSAGES.required, ptr: MESSAGES.ptrAboveMrp });
  });
});

describe('barcodes', () => {
  it.each([
    ['a b,c', ['a', 'b', 'c']],
    ['8901\n8902\r\n', ['8901', '8902']],
    [' , ,\t', []],
    ['x,,y  ,z', ['x', 'y', 'z']],
  ])('%j splits into %j', (typed, expected) => {
    expect(splitBarcodes(typed)).toEqual(expected);
  });
});

const packing = (id: string, unitsPerPack: number, flags: Partial<Packing> = {}): Packing => ({
  id,
  unitCode: unitsPerPack === 1 ? 'TAB' : 'STRIP',
  label: unitsPerPack === 1 ? 'Tablet' : `Strip of ${unitsPerPack}`,
  unitsPerPack,
  isPriceUnit: false,
  isDefaultSale: false,
  isDefaultPurchase: false,
  ...flags,
});

// The shared product, with no generic name, a brand, a discount cap and three packs.
const ENVELOPE = envelope(
  { genericName: null, brandName: 'Calpol', maxDiscountPct: '10.000', version: 4 },
  {
    packings: [
      packing('k1', 1, { isDefaultPurchase: true }),
      packing('k2', 10, { isPriceUnit: true }),
      packing('k3', 100, { isDefaultPurchase: false }),
    ],
    barcodes: ['8901', '8902'],
  },
);

const flags = (body: ReturnType<typeof toRequest>) =>
  body.packings.map((row) => [row.id, row.isPriceUnit, row.isDefaultSale, row.isDefaultPurchase]);

describe('loading and sending a product', () => {
  it('fills the form as text, defaults on the flagged rows or the first row', () => {
    const values = valuesFromEnvelope(ENVELOPE);
    expect(values).toMatchObject({ genericName: '', mrp: '30.0000', pts: '', barcodes: '8901\n8902' });
    expect([values.priceChoice, values.saleChoice, values.purchaseChoice]).toEqual([1, 0, 0]);
    // No packing was the sale default: the first row is, and it is sent flagged.
    expect(flags(toRequest(values, 4))).toEqual([
      ['k1', false, true, true],
      ['k2', true, false, false],
      ['k3', false, false, false],
    ]);
  });

  it.each([
    // Choices [price, sale, purchase], the rows removed, then the [id, price, sale, purchase] flags
    // sent. A position that still exists keeps its choice; one beyond the last row falls back to
    // the first row, so every kind is still flagged exactly once.
    [[1, 0, 2], [0], [['k2', false, true, true], ['k3', true, false, false]]],
    [[1, 0, 2], [1], [['k1', false, true, true], ['k3', true, false, false]]],
    [[1, 0, 2], [2], [['k1', false, true, true], ['k2', true, false, false]]],
    [[2, 2, 2], [2], [['k1', true, true, true], ['k2', false, false, false]]],
    [[1, 2, 0], [1, 2], [['k1', true, true, true]]],
  ] as const)('choices %j with rows %j removed send one default of each kind', (choices, removed, expected) => {
    const values = { ...valuesFromEnvelope(ENVELOPE), priceChoice: choices[0], saleChoice: choices[1], purchaseChoice: choices[2] };
    values.packings = values.packings.filter((_, position) => !(removed as readonly number[]).includes(position));
    const body = toRequest(values, 4);
    expect(flags(body)).toEqual(expected);
    for (const flag of ['isPriceUnit', 'isDefaultSale', 'isDefaultPurchase'] as const) {
      expect(body.packings.filter((row) => row[flag])).toHaveLength(1);
    }
  });

  it('sends blanks as null, the fields in order, and no version on create', () => {
    const body = toRequest(valid({ code: '  ', barcodes: 'a b,c', ptr: ' 24.5 ' }));
    expect(Object.keys(body)).toEqual([
      'code', 'name', 'genericName', 'brandName', 'manufacturerId', 'composition', 'categoryId', 'dosageForm',
      'strength', 'hsnCode', 'taxProfileId', 'scheduleCode', 'baseUnit', 'mrp', 'ptr', 'pts', 'purchasePrice',
      'sellingPrice', 'maxDiscountPct', 'reorderLevel', 'isBatchTracked', 'packings', 'barcodes',
    ]);
    expect(body).toMatchObject({ code: null, genericName: null, ptr: '24.5', pts: null, reorderLevel: '0', barcodes: ['a', 'b', 'c'] });
    expect(body.packings).toEqual([
      { id: null, unitCode: 'TAB', label: 'Tablet', unitsPerPack: '1', isPriceUnit: true, isDefaultSale: true, isDefaultPurchase: true },
    ]);
    expect(toRequest(valid(), 7)).toMatchObject({ version: 7 });
  });

  it('shows dosage forms with only the first letter kept upper case', () => {
    expect(['TABLET', 'ORAL_SUSPENSION', 'X'].map(dosageFormText)).toEqual(['Tablet', 'Oral_suspension', 'X']);
  });
});
