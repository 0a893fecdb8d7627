import { queryOptions } from '@tanstack/react-query';
import { api } from '../../core/api';

export type Decimal = string;

export interface TaxItem {
  rate: Decimal;
  taxableValue: Decimal;
  igst: Decimal;
  cgst: Decimal;
  sgst: Decimal;
  cess: Decimal;
}

export interface ReturnDocument {
  documentNo: string;
  documentDate: string;
  originalInvoiceNo: string | null;
  partyName: string;
  gstin: string | null;
  placeOfSupply: string;
  value: Decimal;
  items: TaxItem[];
}

export interface B2csRow extends TaxItem {
  placeOfSupply: string;
  supplyType: string;
}

export interface HsnRow extends TaxItem {
  hsn: string;
  uqc: string;
  quantity: Decimal;
  totalValue: Decimal;
  table?: string;
}

export interface IssuedSeries {
  nature: string;
  series: string;
  fromNo: string;
  toNo: string;
  total: number;
  cancelled: number;
}

/** Supplies at 0 %, by "INTRB2B" (inter-state, registered), "INTRAB2B", "INTRB2C", "INTRAB2C". */
export interface NilRow {
  supplyType: string;
  nilRated: Decimal;
  exempt: Decimal;
  nonGst: Decimal;
}

export interface Gstr1 {
  b2b: ReturnDocument[];
  b2cl: ReturnDocument[];
  b2cs: B2csRow[];
  cdnr: ReturnDocument[];
  cdnur: ReturnDocument[];
  nilExempt: NilRow[];
  hsn: HsnRow[];
  documents: IssuedSeries[];
}

export interface TaxHeads {
  igst: Decimal;
  cgst: Decimal;
  sgst: Decimal;
  cess: Decimal;
}

export interface Gstr3b {
  outwardTaxable: TaxHeads & { taxableValue: Decimal };
  outwardNilRated: { taxableValue: Decimal };
  eligibleItc: TaxHeads;
  netBeforeSetOff: TaxHeads;
  setOffNote: string;
  interStateUnregistered: Array<{ placeOfSupply: string; taxableValue: Decimal }>;
}

export interface MatchedBill {
  gstin: string;
  supplierName: string;
  invoiceNo: string;
  invoiceDate: string;
  documentNo: string | null;
  value: Decimal;
  taxableValue: Decimal;
  igst: Decimal;
  cgst: Decimal;
  sgst: Decimal;
  cess: Decimal;
  statementInvoiceNo?: string;
  difference?: Omit<TaxItem, 'rate'>;
}

export interface Gstr2bMatch {
  matched: MatchedBill[];
  amountsDiffer: MatchedBill[];
  onlyInStatement: MatchedBill[];
  onlyInBooks: MatchedBill[];
}

export interface Period {
  from: string;
  to: string;
}

export const GSTR1_PATH = '/gst/gstr1';
export const GSTR3B_PATH = '/gst/gstr3b';

export const gstKeys = {
  gstr1: ({ from, to }: Period) => [GSTR1_PATH, from, to] as const,
  gstr3b: ({ from, to }: Period) => [GSTR3B_PATH, from, to] as const,
};

export const gstr1Query = (period: Period) =>
  queryOptions({
    queryKey: gstKeys.gstr1(period),
    queryFn: async ({ signal }) => (await api.get<Gstr1>(GSTR1_PATH, { params: period, signal })).data,
  });

export const gstr3bQuery = (period: Period) =>
  queryOptions({
    queryKey: gstKeys.gstr3b(period),
    queryFn: async ({ signal }) => (await api.get<Gstr3b>(GSTR3B_PATH, { params: period, signal })).data,
  });

/** The GSTR-1 file for the portal's offline tool, as the service wrote it. */
export async function fetchGstr1PortalFile(period: Period): Promise<string> {
  const answer = await api.get<string>(`${GSTR1_PATH}/portal-json`, { params: period, responseType: 'text' });
  return answer.data;
}

/** Matches a GSTR-2B statement (the portal's JSON text) against the posted purchases of the period. */
export async function matchGstr2b(period: Period, statement: string): Promise<Gstr2bMatch> {
  const answer = await api.post<Gstr2bMatch>('/gst/gstr2b/match', statement, {
    params: period,
    headers: { 'Content-Type': 'application/json' },
  });
  return answer.data;
}
