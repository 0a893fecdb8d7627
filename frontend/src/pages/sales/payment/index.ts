// Receiving a customer payment: opened from the invoice view, the receipts register and the
// customer account.
export { ReceivePaymentDialog, type ReceivePaymentDialogProps, type ReceiptInvoice } from './ReceivePaymentDialog';
export { useCustomerOutstanding, type CustomerOutstanding, type OutstandingInvoice } from './customerOutstanding';
export {
  allocationTotal,
  allocationsExceed,
  canSaveReceipt,
  toReceiptRequest,
  ALLOCATION_TOLERANCE,
  type ReceiptRequest,
} from './allocation';
export { OUTSTANDING_KEY, STATEMENTS_KEY, RECEIPTS_PATH, outstandingKey, outstandingPath, receiptPath, statementPath } from './keys';
