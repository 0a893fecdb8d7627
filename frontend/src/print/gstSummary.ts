import type { PrintableLine } from './types';
import { fromPaise, toNumberOrZero, toPaise } from './paise';

export interface GstSummaryRow {
  /** Percent. */
  rate: number;
  taxable: number;
  cgst: number;
  sgst: number;
  igst: number;
}

/** The line's GST rate: IGST when charged, else CGST plus SGST. */
export function lineGstRate(line: PrintableLine): number {
  const igst = toNumberOrZero(line.igstRate);
  if (igst !== 0) return igst;
  return toNumberOrZero(line.cgstRate) + toNumberOrZero(line.sgstRate);
}

interface Group {
  rate: number;
  taxable: number;
  cgst: number;
  sgst: number;
  igst: number;
}

/** Taxable value and taxes per GST rate, lowest rate first; sums made in whole paise. */
export function gstSummary(lines: readonly PrintableLine[]): GstSummaryRow[] {
  const groups = new Map<string, Group>();
  for (const line of lines) {
    const rate = lineGstRate(line);
    // Grouped by the rate as printed, so 2.5 + 2.5 and an IGST of 5 share one row.
    const key = rate.toFixed(2);
    const group = groups.get(key) ?? { rate: Number(key), taxable: 0, cgst: 0, sgst: 0, igst: 0 };
    group.taxable += toPaise(line.taxableAmount);
    group.cgst += toPaise(line.cgstAmount);
    group.sgst += toPaise(line.sgstAmount);
    group.igst += toPaise(line.igstAmount);
    groups.set(key, group);
  }
  return [...groups.values()]
    .sort((a, b) => a.rate - b.rate)
    .map((group) => ({
      rate: group.rate,
      taxable: fromPaise(group.taxable),
      cgst: fromPaise(group.cgst),
      sgst: fromPaise(group.sgst),
      igst: fromPaise(group.igst),
    }));
}

/** The row's whole tax: each part already in paise, added, back to rupees. */
export function rowTax(row: GstSummaryRow): number {
  return fromPaise(toPaise(row.cgst) + toPaise(row.sgst) + toPaise(row.igst));
}

/** "5", "12", "0.25": the rate as printed before "%". */
export function rateText(rate: number): string {
  return String(Number(rate.toFixed(2)));
}
