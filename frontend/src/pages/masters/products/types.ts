/** Records of the product master as the service sends them. Decimals arrive as text or null. */

export type ProductStatus = 'ACTIVE' | 'INACTIVE';

export interface Product {
  id: string;
  code: string;
  name: string;
  genericName: string | null;
  brandName: string | null;
  manufacturerId: string | null;
  composition: string | null;
  categoryId: string | null;
  dosageForm: string;
  strength: string | null;
  hsnCode: string;
  taxProfileId: string;
  scheduleCode: string;
  baseUnit: string;
  mrp: string | null;
  ptr: string | null;
  pts: string | null;
  purchasePrice: string | null;
  sellingPrice: string | null;
  maxDiscountPct: string | null;
  reorderLevel: string | null;
  isBatchTracked: boolean;
  status: ProductStatus;
  version: number | string;
}

/** A row of GET /products. */
export interface ProductRow extends Product {
  manufacturerName: string | null;
  taxProfileCode: string;
}

export interface Packing {
  id: string | null;
  unitCode: string;
  label: string;
  unitsPerPack: number | string;
  isPriceUnit: boolean;
  isDefaultSale: boolean;
  isDefaultPurchase: boolean;
}

/** GET /products/{id} and every write of a product answer with this. */
export interface ProductEnvelope {
  product: Product;
  packings: Packing[];
  barcodes: string[];
}

export interface Scheme {
  id: string;
  name: string;
  minQty: string;
  freeQty: string;
  discountPct: string;
  customerType: string | null;
  validFrom: string;
  validTo: string | null;
  active: boolean;
  version?: number | string;
}

export const PRODUCTS_PATH = '/products';
