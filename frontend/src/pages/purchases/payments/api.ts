import { useQuery } from '@tanstack/react-query';
import { api, type ApiError } from '../../../core/api';
import type { LedgerAccount, OutstandingPurchaseInvoice, SupplierPayment } from '../types';
import type { PaymentRequest } from './allocation';

export const SUPPLIER_PAYMENTS_PATH = '/supplier-payments';
const ACCOUNTS_PATH = '/accounting/accounts';

export const supplierPaymentKeys = {
  /** Every supplier filter of the register and every payment. */
  all: [SUPPLIER_PAYMENTS_PATH] as const,
  list: (supplierId: string) => [SUPPLIER_PAYMENTS_PATH, supplierId] as const,
  detail: (id: string) => [SUPPLIER_PAYMENTS_PATH, 'detail', id] as const,
  /** Every supplier's outstanding invoices. */
  outstandingAll: ['/suppliers/outstanding'] as const,
  outstanding: (supplierId: string) => ['/suppliers/outstanding', supplierId] as const,
  /** The ledger accounts with their balances. */
  accounts: [ACCOUNTS_PATH] as const,
};

/** All payments, or one supplier's. */
export function useSupplierPayments(supplierId: string) {
  return useQuery<SupplierPayment[], ApiError>({
    queryKey: supplierPaymentKeys.list(supplierId),
    queryFn: async ({ signal }) => {
      const params = supplierId === '' ? {} : { supplierId };
      return (await api.get<SupplierPayment[]>(SUPPLIER_PAYMENTS_PATH, { params, signal })).data;
    },
  });
}

export function useSupplierPayment(id: string) {
  return useQuery<SupplierPayment, ApiError>({
    queryKey: supplierPaymentKeys.detail(id),
    queryFn: async ({ signal }) => (await api.get<SupplierPayment>(`${SUPPLIER_PAYMENTS_PATH}/${id}`, { signal })).data,
  });
}

/** Read once a supplier is chosen. */
export function useOutstandingInvoices(supplierId: string) {
  return useQuery<OutstandingPurchaseInvoice[], ApiError>({
    queryKey: supplierPaymentKeys.outstanding(supplierId),
    queryFn: async ({ signal }) =>
      (await api.get<OutstandingPurchaseInvoice[]>(`/suppliers/${supplierId}/outstanding-invoices`, { signal })).data,
    enabled: supplierId !== '',
  });
}

export function useLedgerAccounts() {
  return useQuery<LedgerAccount[], ApiError>({
    queryKey: supplierPaymentKeys.accounts,
    queryFn: async ({ signal }) => (await api.get<LedgerAccount[]>(ACCOUNTS_PATH, { signal })).data,
  });
}

/** Every attempt at one payment carries the same key, so a repeat after a lost answer pays once. */
export async function recordSupplierPayment(request: PaymentRequest, idempotencyKey: string): Promise<void> {
  await api.post(SUPPLIER_PAYMENTS_PATH, request, { headers: { 'Idempotency-Key': idempotencyKey } });
}
