import { api } from '../api/client';
import { groupIndian, toUnits, unitsToText } from '../money';
import type { Paged } from '../ui/paged';

/**
 * Registers leave the app as CSV that a spreadsheet opens as it is: amounts with Indian digit
 * grouping and two decimals, dates day first, and a byte-order mark so that "₹" and names in
 * Indian scripts survive.
 */

/** An amount as a spreadsheet cell: "12,34,567.50", "-45.00"; empty when there is none. */
export function csvAmount(value: string | number | null | undefined): string {
  const paise = toUnits(value, 2);
  if (paise === null) return '';
  const [whole = '0', fraction = '00'] = unitsToText(paise < 0n ? -paise : paise, 2).split('.');
  return `${paise < 0n ? '-' : ''}${groupIndian(whole)}.${fraction}`;
}

// A cell that starts like a formula is written as text, so a spreadsheet never runs it.
const FORMULA_START = /^[=+\-@\t\r]/;
const AMOUNT = /^-?[\d,]+\.\d{2}$/;

function cell(text: string): string {
  const safe = FORMULA_START.test(text) && !AMOUNT.test(text) ? `'${text}` : text;
  return /[",\n\r]/.test(safe) ? `"${safe.replace(/"/g, '""')}"` : safe;
}

/** Rows of cells as CSV text, lines ended by CRLF. */
export function toCsv(header: readonly string[], rows: ReadonlyArray<readonly string[]>): string {
  return [header, ...rows].map((row) => row.map(cell).join(',')).join('\r\n') + '\r\n';
}

/** Offers the text as a file download. */
export function downloadCsv(fileName: string, text: string): void {
  const url = URL.createObjectURL(new Blob(['\uFEFF', text], { type: 'text/csv;charset=utf-8' }));
  const link = document.createElement('a');
  link.href = url;
  link.download = fileName;
  document.body.append(link);
  link.click();
  link.remove();
  setTimeout(() => URL.revokeObjectURL(url), 0);
}

const EXPORT_PAGE_SIZE = 200;

/** Every row a register's filters find, page after page. */
export async function fetchAllRows<Row>(path: string, params: Record<string, string | number | boolean>): Promise<Row[]> {
  const rows: Row[] = [];
  for (let page = 0; ; page += 1) {
    const answer = (await api.get<Paged<Row>>(path, { params: { ...params, page, size: EXPORT_PAGE_SIZE } })).data;
    rows.push(...answer.items);
    if (page + 1 >= answer.totalPages || answer.items.length === 0) return rows;
  }
}
