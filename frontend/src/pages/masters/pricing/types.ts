export interface TaxRate {
  id: string;
  effectiveFrom: string;
  effectiveTo: string | null;
  igstRate: number | string;
  cgstRate: number | string;
  sgstRate: number | string;
  cessRate: number | string;
  notificationRef: string | null;
}

/** How GST treats supplies under a profile; the returns report each apart. */
export const TAX_CATEGORIES = [
  { code: 'TAXABLE', label: 'Taxable' },
  { code: 'NIL_RATED', label: 'Nil-rated' },
  { code: 'EXEMPT', label: 'Exempt' },
  { code: 'NON_GST', label: 'Non-GST' },
] as const;
export type TaxCategory = (typeof TAX_CATEGORIES)[number]['code'];

export interface TaxProfile {
  id: string;
  name: string;
  code: string;
  taxCategory: TaxCategory;
  rates: TaxRate[];
  currentRate: { id: string } | null;
  version: number;
}

export const PRICE_BASES = ['MRP', 'PTR', 'PTS', 'SELLING', 'PURCHASE'] as const;
export type PriceBasis = (typeof PRICE_BASES)[number];

export interface PriceList {
  id: string;
  code: string;
  name: string;
  basis: PriceBasis;
  adjustmentPct: number | string;
  active: boolean;
  itemCount: number;
  version: number | string;
}

/** A product's rate on a price list, or a customer's special price. */
export interface ProductRate {
  id: string;
  productId?: string;
  productName: string;
  productCode: string;
  rate: number | string;
  discountPct: number | string;
  effectiveFrom: string;
  effectiveTo: string | null;
}
