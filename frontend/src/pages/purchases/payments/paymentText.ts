import type { SupplierPayment } from '../types';

/** "UPI · UTR991", or the mode alone without a reference. */
export const modeText = (payment: Pick<SupplierPayment, 'mode' | 'referenceNo'>) =>
  payment.referenceNo ? `${payment.mode} · ${payment.referenceNo}` : payment.mode;
