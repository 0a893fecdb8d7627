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

export interface TaxProfile {
  id: string;
  name: string;
  code: string;
  rates: TaxRate[];
  currentRate: { id: string } | null;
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
