import { csvAmount, downloadCsv, fetchAllRows, toCsv } from '../../../core/export';
import { codeText, formatDate, today } from '../../../core/format';
import { listParams, type ListParams, type Sort } from '../../../core/ui';
import type { SalesInvoiceRow } from './types';

/** The filtered rows' figures the service adds to a register page. */
export interface RegisterTotals {
  count: number;
  totalAmount: string;
  outstanding?: string;
}

/** What a register's filters are, for the request, the named line and the export. */
export interface RegisterQuery {
  search: string;
  sort: Sort;
  extra: ListParams;
}

/** Every invoice the filters find, as a CSV file named after the period. */
export async function exportSalesInvoices(path: string, query: RegisterQuery): Promise<void> {
  // Every page, not the one on screen.
  const params = listParams(query.search, query.sort, 0, query.extra);
  delete params.page;
  delete params.size;
  const rows = await fetchAllRows<SalesInvoiceRow>(path, params);
  const header = ['Invoice', 'Date', 'Customer', 'Type', 'Total', 'Outstanding', 'Status', 'Payment'];
  const cells = rows.map((row) => [
    row.documentNo ?? 'Draft',
    formatDate(row.invoiceDate),
    row.customerName,
    codeText(row.invoiceType),
    csvAmount(row.totalAmount),
    csvAmount(row.outstanding),
    codeText(row.status),
    codeText(row.paymentStatus ?? ''),
  ]);
  downloadCsv(`sales-invoices-${today()}.csv`, toCsv(header, cells));
}
