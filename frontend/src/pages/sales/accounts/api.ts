import { useQuery } from '@tanstack/react-query';
import { api, type ApiError } from '../../../core/api';
import { pageQuery } from '../../../core/ui';
import { pageParam } from '../registers/rules';
import type { StatementEntry } from '../registers/types';
import type { Decimal } from '../types';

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

// A customer's account as sales sees it: the service keeps it under the customer.
const CUSTOMERS_PATH = '/customers';

export const customerAccountKeys = {
  /** Every customer's outstanding figures. */
  outstandingAll: [CUSTOMERS_PATH, 'outstanding'] as const,
  outstanding: (customerId: string) => [CUSTOMERS_PATH, 'outstanding', customerId] as const,
  /** Every customer's statement. */
  statementsAll: [CUSTOMERS_PATH, 'ledger'] as const,
  statement: (customerId: string) => [CUSTOMERS_PATH, 'ledger', customerId] as const,
};

/** Requested only once a customer is chosen. */
export function useCustomerOutstanding(customerId: string) {
  return useQuery<CustomerOutstanding, ApiError>({
    queryKey: customerAccountKeys.outstanding(customerId),
    queryFn: async ({ signal }) =>
      (await api.get<CustomerOutstanding>(`${CUSTOMERS_PATH}/${customerId}/outstanding`, { signal })).data,
    enabled: customerId !== '',
  });
}

/** Oldest entry first, with the running balance after each. */
export function useStatement(customerId: string, page: number) {
  const params = pageParam(page);
  return useQuery(
    pageQuery<StatementEntry>(
      `${CUSTOMERS_PATH}/${customerId}/ledger`,
      [...customerAccountKeys.statement(customerId), params],
      params,
      customerId !== '',
    ),
  );
}

/** A row of GET /customer-accounts: a customer whose account does not stand at zero. */
export interface CustomerBalance {
  customerId: string;
  code: string;
  name: string;
  /** Negative: an advance. */
  balance: Decimal;
  overdue: Decimal;
  oldestDueDate: string | null;
  creditLimit: Decimal | null;
}

export interface CustomerBalanceTotals {
  count: number;
  balance: Decimal;
  overdue: Decimal;
}

/** Every customer with a balance; receipts and invoices change it, so it lives under the customers. */
export const CUSTOMER_BALANCES_PATH = '/customer-accounts';
