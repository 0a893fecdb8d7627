// The read-only invoice and its actions; the print dialog serves other sales screens too. The
// receipt dialog it opens is shared with the registers and lives in ../payment.
export { InvoiceView, invoiceActions } from './InvoiceView';
export { PrintDialog, type PrintDialogProps } from './PrintDialog';
export { openInvoicePdf, PDF_URL_LIFETIME_MS } from './invoicePdf';
