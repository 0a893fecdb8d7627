import { a4InvoiceBody } from './a4Invoice';
import { htmlDocument } from './htmlDocument';
import { isThermal, type PaperFormat } from './paperFormats';
import type { PrintSettings } from './printSettings';
import { readSeller } from './seller';
import { paperStyle } from './styles';
import { thermalInvoiceBody } from './thermalInvoice';
import type { PrintableInvoice } from './types';

/** The invoice as a complete HTML document for the given paper. */
export function invoiceDocument(invoice: PrintableInvoice, settings: PrintSettings, format: PaperFormat): string {
  const seller = readSeller(invoice.sellerSnapshot);
  const body = isThermal(format) ? thermalInvoiceBody(invoice, seller, settings) : a4InvoiceBody(invoice, seller, settings);
  return htmlDocument(invoice.documentNo ?? '', paperStyle(format), body);
}
