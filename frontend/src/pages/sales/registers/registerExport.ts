import { csvAmount, downloadCsv, fetchAllRows, toCsv } from '../../../core/export';
import { codeText, formatDate, rangeText, today, type DateRange } from '../../../core/format';
import type { PageParams } from '../../../core/ui';
import { payerName } from './receiptText';
import { unallocatedAmount } from './rules';
import type { Receipt, SalesInvoiceRow, SalesReturn } from './types';

/** The filtered rows' figures the service adds to a register page. */
export interface RegisterTotals {
  count: number;
  totalAmount: string;
  outstanding?: string;
  unallocated?: string;
}

/** How a register leaves as a spreadsheet: its file name, its header and one row's cells. */
export interface RegisterSheet<Row> {
  name: string;
  header: readonly string[];
  cells: (row: Row) => string[];
}

export const INVOICE_SHEET: RegisterSheet<SalesInvoiceRow> = {
  name: 'sales-invoices',
  header: ['Invoice', 'Date', 'Customer', 'Type', 'Total', 'Outstanding', 'Status', 'Payment'],
  cells: (row) => [
    row.documentNo ?? 'Draft',
    formatDate(row.invoiceDate),
    row.customerName,
    codeText(row.invoiceType),
    csvAmount(row.totalAmount),
    csvAmount(row.outstanding),
    codeText(row.status),
    codeText(row.paymentStatus ?? ''),
  ],
};

export const RECEIPT_SHEET: RegisterSheet<Receipt> = {
  name: 'receipts',
  header: ['Receipt', 'Date', 'Customer', 'Mode', 'Reference', 'Amount', 'Unallocated'],
  cells: (row) => [
    row.documentNo,
    formatDate(row.receiptDate),
    payerName(row),
    String(row.mode),
    row.referenceNo ?? '',
    csvAmount(row.amount),
    csvAmount(unallocatedAmount(row)),
  ],
};

export const RETURN_SHEET: RegisterSheet<SalesReturn> = {
  name: 'sales-returns',
  header: ['Return', 'Credit note', 'Date', 'Invoice', 'Customer', 'Reason', 'Credit', 'Refunded'],
  cells: (row) => [
    row.documentNo,
    row.creditNoteNo,
    formatDate(row.returnDate),
    row.invoiceNo,
    row.customerName,
    row.reason,
    csvAmount(row.totalAmount),
    csvAmount(row.refundAmount),
  ],
};

/** The period and search of a register as request parameters; blank ones are left out. */
export function registerParams(range: DateRange, search: string): PageParams {
  const q = search.trim();
  return { ...(range.from !== '' && { from: range.from }), ...(range.to !== '' && { to: range.to }), ...(q !== '' && { q }) };
}

/** The filters in force, named: the period first, then the choices made and the search. */
export function namedFilters(range: DateRange, choices: readonly string[], search: string): string[] {
  const q = search.trim();
  return [rangeText(range), ...choices, ...(q === '' ? [] : [`“${q}”`])];
}

/** Every row the filters find (not only the page on screen), as a CSV file. */
export async function exportRegister<Row>(path: string, params: PageParams, sheet: RegisterSheet<Row>): Promise<void> {
  const rows = await fetchAllRows<Row>(path, params);
  downloadCsv(`${sheet.name}-${today()}.csv`, toCsv(sheet.header, rows.map(sheet.cells)));
}
