import type { Receipt } from './types';

/** A receipt without a customer came from a walk-in buyer. */
export const payerName = (receipt: Pick<Receipt, 'customerName'>) => receipt.customerName ?? 'Walk-in';

/** "UPI · UTR991", or the mode alone without a reference. */
export const modeText = (receipt: Pick<Receipt, 'mode' | 'referenceNo'>) =>
  receipt.referenceNo ? `${receipt.mode} · ${receipt.referenceNo}` : receipt.mode;
