import { useQuery } from '@tanstack/react-query';
import { api, type ApiError } from '../../../core/api';
import type { Decimal } from '../types';
import { outstandingKey, outstandingPath } from './keys';

export interface OutstandingInvoice {
  id: string;
  documentNo: string;
  invoiceDate: string;
  dueDate: string | null;
  daysOverdue: number | null;
  totalAmount: Decimal;
  outstanding: Decimal;
}

/** A customer's credit position and unpaid posted invoices, as the service computes them. */
export interface CustomerOutstanding {
  balance: Decimal;
  creditLimit: Decimal | null;
  creditDays: number | null;
  creditAvailable: Decimal | null;
  unallocatedReceipts: Decimal;
  invoices: OutstandingInvoice[];
}

/** Requested only once a customer is chosen. */
export function useCustomerOutstanding(customerId: string) {
  return useQuery<CustomerOutstanding, ApiError>({
    queryKey: outstandingKey(customerId),
    queryFn: async ({ signal }) => (await api.get<CustomerOutstanding>(outstandingPath(customerId), { signal })).data,
    enabled: customerId !== '',
  });
}
