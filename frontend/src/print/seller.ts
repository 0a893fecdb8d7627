import type { PrintableInvoice } from './types';

/** The company's details as recorded on the invoice. */
export interface Seller {
  tradeName?: string;
  legalName?: string;
  addressLine1?: string;
  addressLine2?: string;
  city?: string;
  pincode?: string;
  state?: string;
  phone?: string;
  email?: string;
  gstin?: string;
  drugLicenceNo?: string;
  drugLicenceNo2?: string;
  bankName?: string;
  bankAccountNo?: string;
  bankIfsc?: string;
  invoiceTerms?: string;
  invoiceFooter?: string;
}

const SELLER_FIELDS: ReadonlyArray<keyof Seller> = [
  'tradeName',
  'legalName',
  'addressLine1',
  'addressLine2',
  'city',
  'pincode',
  'state',
  'phone',
  'email',
  'gstin',
  'drugLicenceNo',
  'drugLicenceNo2',
  'bankName',
  'bankAccountNo',
  'bankIfsc',
  'invoiceTerms',
  'invoiceFooter',
];

function asObject(value: unknown): Record<string, unknown> {
  if (typeof value === 'string') {
    try {
      return asObject(JSON.parse(value));
    } catch {
      return {};
    }
  }
  return typeof value === 'object' && value !== null && !Array.isArray(value) ? (value as Record<string, unknown>) : {};
}

/**
 * The seller snapshot as an object of trimmed, non-empty texts. An unreadable snapshot gives an
 * empty seller: the invoice still prints, only without seller details.
 */
export function readSeller(snapshot: unknown): Seller {
  const source = asObject(snapshot);
  const seller: Seller = {};
  for (const field of SELLER_FIELDS) {
    const value = source[field];
    const text = typeof value === 'number' ? String(value) : typeof value === 'string' ? value.trim() : '';
    if (text !== '') seller[field] = text;
  }
  return seller;
}

export function sellerName(seller: Seller): string {
  return seller.tradeName ?? seller.legalName ?? '';
}

export function sellerAddress(seller: Seller): string {
  const cityLine = [seller.city, seller.pincode].filter(Boolean).join(' - ');
  return [seller.addressLine1, seller.addressLine2, cityLine, seller.state].filter(Boolean).join(', ');
}

/** Only a GST-registered seller issues a tax invoice; a cancelled one says so above all else. */
export function documentHeading(invoice: PrintableInvoice, seller: Seller): string {
  if (invoice.status === 'CANCELLED') return 'CANCELLED INVOICE';
  return seller.gstin !== undefined ? 'TAX INVOICE' : 'BILL OF SUPPLY';
}
