import { z } from 'zod';
import type { Packing, Product, ProductEnvelope } from './types';

export const MESSAGES = {
  required: 'Required',
  code: 'Up to 30 letters, digits or hyphens',
  hsn: 'HSN must be 4-8 digits',
  price: 'Up to 4 decimals',
  priceNumber: 'Enter a price in rupees',
  priceRange: 'Must be at most ₹99,99,99,999.9999',
  percent: '0-100',
  notNegative: '≥ 0',
  unit: 'Unit',
  label: 'Label',
  wholeUnits: 'Whole units',
  positive: '> 0',
  noPacking: 'Add at least one packing',
  ptrAboveMrp: 'PTR cannot exceed MRP',
  ptsAbovePtr: 'PTS cannot exceed PTR',
  sellingAboveMrp: 'Cannot exceed MRP',
  noBasePacking: 'Include a packing of 1 base unit',
} as const;

const CODE_PATTERN = /^[A-Za-z0-9-]{1,30}$/;
const HSN_PATTERN = /^[0-9]{4,8}$/;
const PRICE_PATTERN = /^[0-9]{1,10}(\.[0-9]{1,4})?$/;
const NUMBER_PATTERN = /^-?[0-9]+(\.[0-9]+)?$/;
const WHOLE_PATTERN = /^-?[0-9]+$/;

export interface PackingValues {
  /** Empty for a row added in this edit. */
  id: string;
  unitCode: string;
  label: string;
  unitsPerPack: string;
}

/**
 * The form's copy of a product. Every value is text as typed; the three default packs are row
 * positions, so removing a row leaves each choice on the position it had (see `defaultRow`).
 */
export interface ProductValues {
  code: string;
  name: string;
  genericName: string;
  brandName: string;
  manufacturerId: string;
  composition: string;
  categoryId: string;
  dosageForm: string;
  strength: string;
  hsnCode: string;
  taxProfileId: string;
  scheduleCode: string;
  baseUnit: string;
  mrp: string;
  ptr: string;
  pts: string;
  purchasePrice: string;
  sellingPrice: string;
  maxDiscountPct: string;
  reorderLevel: string;
  isBatchTracked: boolean;
  packings: PackingValues[];
  priceChoice: number;
  saleChoice: number;
  purchaseChoice: number;
  barcodes: string;
}

export type DefaultKind = 'price' | 'sale' | 'purchase';

export const CHOICE_FIELD: Record<DefaultKind, 'priceChoice' | 'saleChoice' | 'purchaseChoice'> = {
  price: 'priceChoice',
  sale: 'saleChoice',
  purchase: 'purchaseChoice',
};

/** What is wrong with a typed price, in words that say which rule it breaks; null when fine. */
export function priceProblem(text: string): string | null {
  if (text === '' || PRICE_PATTERN.test(text)) return null;
  const match = /^([0-9]+)(?:\.([0-9]+))?$/.exec(text);
  if (match === null) return MESSAGES.priceNumber;
  if ((match[1] ?? '').length > 10) return MESSAGES.priceRange;
  return MESSAGES.price;
}

const optionalPrice = z
  .string()
  .trim()
  .superRefine((text, context) => {
    const problem = priceProblem(text);
    if (problem !== null) context.addIssue({ code: 'custom', message: problem });
  });

const optionalNumber = (message: string, accept: (value: number) => boolean) =>
  z
    .string()
    .trim()
    .refine((text) => text === '' || (NUMBER_PATTERN.test(text) && accept(Number(text))), message);

const packingSchema = z.object({
  id: z.string(),
  unitCode: z.string().trim().min(1, MESSAGES.unit),
  label: z.string().trim().min(1, MESSAGES.label).max(60, MESSAGES.label),
  unitsPerPack: z
    .string()
    .trim()
    .refine((text) => WHOLE_PATTERN.test(text), { message: MESSAGES.wholeUnits, abort: true })
    .refine((text) => Number(text) > 0, MESSAGES.positive),
});

const fieldsSchema = z.object({
  code: z
    .string()
    .trim()
    .refine((text) => text === '' || CODE_PATTERN.test(text), MESSAGES.code),
  name: z.string().trim().min(1, MESSAGES.required).max(200),
  genericName: z.string().trim().max(200),
  brandName: z.string().trim().max(200),
  manufacturerId: z.string(),
  composition: z.string().trim().max(500),
  categoryId: z.string(),
  dosageForm: z.string().min(1, MESSAGES.required),
  strength: z.string().trim().max(60),
  hsnCode: z.string().trim().regex(HSN_PATTERN, MESSAGES.hsn),
  taxProfileId: z.string().min(1, MESSAGES.required),
  scheduleCode: z.string(),
  baseUnit: z.string().min(1, MESSAGES.required),
  mrp: optionalPrice.refine((text) => text !== '', MESSAGES.required),
  ptr: optionalPrice,
  pts: optionalPrice,
  purchasePrice: optionalPrice,
  sellingPrice: optionalPrice,
  maxDiscountPct: optionalNumber(MESSAGES.percent, (value) => value >= 0 && value <= 100),
  reorderLevel: optionalNumber(MESSAGES.notNegative, (value) => value >= 0),
  isBatchTracked: z.boolean(),
  packings: z.array(packingSchema).min(1, MESSAGES.noPacking),
  priceChoice: z.number(),
  saleChoice: z.number(),
  purchaseChoice: z.number(),
  barcodes: z.string(),
});

/** A price as a number when it is one the service would take; otherwise null (nothing to compare). */
function price(text: string): number | null {
  const trimmed = text.trim();
  return PRICE_PATTERN.test(trimmed) ? Number(trimmed) : null;
}

type Issue = { path: string[]; message: string };

/** The rules that compare fields with each other; numeric, and only between values that are given. */
export function crossFieldIssues(values: Pick<ProductValues, 'mrp' | 'ptr' | 'pts' | 'sellingPrice' | 'packings'>): Issue[] {
  const issues: Issue[] = [];
  const mrp = price(values.mrp);
  const ptr = price(values.ptr);
  const pts = price(values.pts);
  const selling = price(values.sellingPrice);
  if (ptr !== null && mrp !== null && ptr > mrp) issues.push({ path: ['ptr'], message: MESSAGES.ptrAboveMrp });
  if (pts !== null && ptr !== null && pts > ptr) issues.push({ path: ['pts'], message: MESSAGES.ptsAbovePtr });
  if (selling !== null && mrp !== null && selling > mrp) {
    issues.push({ path: ['sellingPrice'], message: MESSAGES.sellingAboveMrp });
  }
  const hasBase = values.packings.some((row) => WHOLE_PATTERN.test(row.unitsPerPack.trim()) && Number(row.unitsPerPack) === 1);
  if (values.packings.length > 0 && !hasBase) issues.push({ path: ['packings'], message: MESSAGES.noBasePacking });
  return issues;
}

// The comparisons run even while other fields are still wrong, so every message shows at once.
export const productSchema = fieldsSchema.superRefine((values, context) => {
  for (const issue of crossFieldIssues(values)) context.addIssue({ code: 'custom', ...issue });
});

/**
 * The row a default choice stands for. A choice whose row was removed from the end falls back to
 * the first row: the service takes a product only with exactly one packing of each default kind.
 */
export function defaultRow(choice: number, rowCount: number): number {
  return choice >= 0 && choice < rowCount ? choice : 0;
}

export const NEW_PACKING: PackingValues = { id: '', unitCode: 'STRIP', label: '', unitsPerPack: '10' };

export function newProductValues(): ProductValues {
  return {
    code: '',
    name: '',
    genericName: '',
    brandName: '',
    manufacturerId: '',
    composition: '',
    categoryId: '',
    dosageForm: 'TABLET',
    strength: '',
    hsnCode: '',
    taxProfileId: '',
    scheduleCode: 'NONE',
    baseUnit: 'TAB',
    mrp: '',
    ptr: '',
    pts: '',
    purchasePrice: '',
    sellingPrice: '',
    maxDiscountPct: '',
    reorderLevel: '0',
    isBatchTracked: true,
    packings: [{ id: '', unitCode: 'TAB', label: 'Tablet', unitsPerPack: '1' }],
    priceChoice: 0,
    saleChoice: 0,
    purchaseChoice: 0,
    barcodes: '',
  };
}

const text = (value: string | number | null | undefined) => (value === null || value === undefined ? '' : String(value));

/** Position of the flagged packing; the first row when none carries the flag. */
function flaggedPosition(packings: Packing[], flag: 'isPriceUnit' | 'isDefaultSale' | 'isDefaultPurchase') {
  const position = packings.findIndex((packing) => packing[flag]);
  return position < 0 ? 0 : position;
}

export function valuesFromEnvelope({ product, packings, barcodes }: ProductEnvelope): ProductValues {
  return {
    code: text(product.code),
    name: text(product.name),
    genericName: text(product.genericName),
    brandName: text(product.brandName),
    manufacturerId: text(product.manufacturerId),
    composition: text(product.composition),
    categoryId: text(product.categoryId),
    dosageForm: text(product.dosageForm),
    strength: text(product.strength),
    hsnCode: text(product.hsnCode),
    taxProfileId: text(product.taxProfileId),
    scheduleCode: text(product.scheduleCode),
    baseUnit: text(product.baseUnit),
    mrp: text(product.mrp),
    ptr: text(product.ptr),
    pts: text(product.pts),
    purchasePrice: text(product.purchasePrice),
    sellingPrice: text(product.sellingPrice),
    maxDiscountPct: text(product.maxDiscountPct),
    reorderLevel: text(product.reorderLevel),
    isBatchTracked: Boolean(product.isBatchTracked),
    packings: packings.map((packing) => ({
      id: text(packing.id),
      unitCode: text(packing.unitCode),
      label: text(packing.label),
      unitsPerPack: text(packing.unitsPerPack),
    })),
    priceChoice: flaggedPosition(packings, 'isPriceUnit'),
    saleChoice: flaggedPosition(packings, 'isDefaultSale'),
    purchaseChoice: flaggedPosition(packings, 'isDefaultPurchase'),
    barcodes: barcodes.join('\n'),
  };
}

/** Scanned or typed codes: split at any run of white space or commas, blanks dropped. */
export function splitBarcodes(textValue: string): string[] {
  return textValue
    .split(/[\s,]+/)
    .map((piece) => piece.trim())
    .filter((piece) => piece !== '');
}

const orNull = (value: string) => {
  const trimmed = value.trim();
  return trimmed === '' ? null : trimmed;
};

/** The body of POST /products and PUT /products/{id}; `version` only when editing a loaded product. */
export function toRequest(values: ProductValues, version?: Product['version']) {
  return {
    code: orNull(values.code),
    name: values.name.trim(),
    genericName: orNull(values.genericName),
    brandName: orNull(values.brandName),
    manufacturerId: orNull(values.manufacturerId),
    composition: orNull(values.composition),
    categoryId: orNull(values.categoryId),
    dosageForm: values.dosageForm,
    strength: orNull(values.strength),
    hsnCode: values.hsnCode.trim(),
    taxProfileId: values.taxProfileId,
    scheduleCode: values.scheduleCode,
    baseUnit: values.baseUnit,
    mrp: values.mrp.trim(),
    ptr: orNull(values.ptr),
    pts: orNull(values.pts),
    purchasePrice: orNull(values.purchasePrice),
    sellingPrice: orNull(values.sellingPrice),
    maxDiscountPct: orNull(values.maxDiscountPct),
    reorderLevel: orNull(values.reorderLevel),
    isBatchTracked: values.isBatchTracked,
    packings: values.packings.map((row, position) => ({
      id: orNull(row.id),
      unitCode: row.unitCode,
      label: row.label.trim(),
      unitsPerPack: row.unitsPerPack.trim(),
      isPriceUnit: position === defaultRow(values.priceChoice, values.packings.length),
      isDefaultSale: position === defaultRow(values.saleChoice, values.packings.length),
      isDefaultPurchase: position === defaultRow(values.purchaseChoice, values.packings.length),
    })),
    barcodes: splitBarcodes(values.barcodes),
    ...(version !== undefined && { version }),
  };
}

/** `TABLET` reads "Tablet". */
export function dosageFormText(code: string): string {
  return code.charAt(0) + code.slice(1).toLowerCase();
}
