import { MONEY_SCALE, paiseOf, QUANTITY_SCALE, toUnitsOrZero, unitsToPlainText, unitsToText } from '../core/money';
import type { PrintableLine } from './types';

export interface GstSummaryRow {
  /** Percent, as printed before "%": "5", "12", "0.25". */
  rate: string;
  /** Amounts as decimal text with two decimals. */
  taxable: string;
  cgst: string;
  sgst: string;
  igst: string;
}

/** The line's GST rate in thousandths of a percent: IGST when charged, else CGST plus SGST. */
export function lineGstRate(line: PrintableLine): bigint {
  const igst = toUnitsOrZero(line.igstRate, QUANTITY_SCALE);
  if (igst !== 0n) return igst;
  return toUnitsOrZero(line.cgstRate, QUANTITY_SCALE) + toUnitsOrZero(line.sgstRate, QUANTITY_SCALE);
}

interface Group {
  rate: bigint;
  taxable: bigint;
  cgst: bigint;
  sgst: bigint;
  igst: bigint;
}

const money = (paise: bigint) => unitsToText(paise, MONEY_SCALE);

/** Taxable value and taxes per GST rate, lowest rate first; sums made in whole paise. */
export function gstSummary(lines: readonly PrintableLine[]): GstSummaryRow[] {
  const groups = new Map<bigint, Group>();
  for (const line of lines) {
    // Grouped by the rate itself, so 2.5 + 2.5 and an IGST of 5 share one row.
    const rate = lineGstRate(line);
    const group = groups.get(rate) ?? { rate, taxable: 0n, cgst: 0n, sgst: 0n, igst: 0n };
    group.taxable += paiseOf(line.taxableAmount);
    group.cgst += paiseOf(line.cgstAmount);
    group.sgst += paiseOf(line.sgstAmount);
    group.igst += paiseOf(line.igstAmount);
    groups.set(rate, group);
  }
  return [...groups.values()]
    .sort((a, b) => (a.rate < b.rate ? -1 : a.rate > b.rate ? 1 : 0))
    .map((group) => ({
      rate: unitsToPlainText(group.rate, QUANTITY_SCALE),
      taxable: money(group.taxable),
      cgst: money(group.cgst),
      sgst: money(group.sgst),
      igst: money(group.igst),
    }));
}

/** The row's whole tax, added in paise. */
export function rowTax(row: GstSummaryRow): string {
  return money(paiseOf(row.cgst) + paiseOf(row.sgst) + paiseOf(row.igst));
}
