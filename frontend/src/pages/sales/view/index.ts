// The read-only invoice and its actions; the print dialog and the receipt dialog serve other
// sales screens too.
export { InvoiceView, invoiceActions } from './InvoiceView';
export { PrintDialog, type PrintDialogProps } from './PrintDialog';
export { openInvoicePdf, PDF_URL_LIFETIME_MS } from './invoicePdf';
export { ReceivePaymentDialog, type ReceivePaymentDialogProps, type ReceiptInvoice } from './ReceivePaymentDialog';
export { useCustomerOutstanding, type CustomerOutstanding, type OutstandingInvoice } from './customerOutstanding';
export { allocationTotal, allocationsExceed, toReceiptRequest, ALLOCATION_TOLERANCE, type ReceiptRequest } from './allocation';
export { OUTSTANDING_KEY, STATEMENTS_KEY, SALES_RETURNS_KEY, outstandingKey, whatsappKey } from './keys';
