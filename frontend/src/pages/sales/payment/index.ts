// Receiving a customer payment: opened from the invoice view, the receipts register and the
// customer account.
export { ReceivePaymentDialog, type ReceivePaymentDialogProps, type ReceiptInvoice } from './ReceivePaymentDialog';
export {
  allocationTotal,
  allocationsExceed,
  canSaveReceipt,
  toReceiptRequest,
  type ReceiptRequest,
} from './allocation';
