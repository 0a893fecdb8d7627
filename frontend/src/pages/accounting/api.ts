import { queryOptions, useQuery } from '@tanstack/react-query';
import { api, type ApiError } from '../../core/api';
import type {
  Account,
  BalanceSheet,
  DayBookRow,
  FinancialYear,
  Ledger,
  ProfitAndLoss,
  Reconciliation,
  TrialBalance,
  Voucher,
} from './types';
import type { VoucherRequest } from './voucherTotals';

const VOUCHERS = '/accounting/vouchers';
const ACCOUNTS = '/accounting/accounts';
const LEDGER = '/accounting/ledger';
const TRIAL_BALANCE = '/accounting/reports/trial-balance';
const PROFIT_AND_LOSS = '/accounting/reports/profit-and-loss';
const BALANCE_SHEET = '/accounting/reports/balance-sheet';
const RECONCILIATION = '/accounting/reconciliation';
const YEARS = '/accounting/financial-years';

export const accountingKeys = {
  /** The day book of every period and every voucher. */
  vouchers: [VOUCHERS] as const,
  dayBook: (from: string, to: string, type: string) => [VOUCHERS, from, to, type] as const,
  voucher: (id: string) => [VOUCHERS, 'detail', id] as const,
  accounts: [ACCOUNTS] as const,
  /** Every ledger: a posting moves balances. */
  ledgers: [LEDGER] as const,
  ledger: (accountId: string, from: string, to: string) => [LEDGER, accountId, from, to] as const,
  trialBalance: (asOf: string) => [TRIAL_BALANCE, asOf] as const,
  profitAndLoss: (from: string, to: string) => [PROFIT_AND_LOSS, from, to] as const,
  balanceSheet: (asOf: string) => [BALANCE_SHEET, asOf] as const,
  reconciliation: [RECONCILIATION] as const,
  years: [YEARS] as const,
};

/** What a posted voucher changes on the accounting screens. */
export const postingKeys = [accountingKeys.vouchers, accountingKeys.accounts, accountingKeys.ledgers];

async function read<Result>(path: string, signal: AbortSignal, params?: Record<string, string>): Promise<Result> {
  return (await api.get<Result>(path, { params, signal })).data;
}

export function useDayBook(from: string, to: string, type: string) {
  return useQuery<DayBookRow[], ApiError>({
    queryKey: accountingKeys.dayBook(from, to, type),
    queryFn: ({ signal }) => read(VOUCHERS, signal, { from, to, ...(type === '' ? {} : { type }) }),
  });
}

export function useVoucher(id: string) {
  return useQuery<Voucher, ApiError>({
    queryKey: accountingKeys.voucher(id),
    queryFn: ({ signal }) => read(`${VOUCHERS}/${id}`, signal),
  });
}

/** The chart of accounts with balances: manual vouchers, supplier payments and reports read it. */
export const accountsQuery = () =>
  queryOptions<Account[], ApiError>({
    queryKey: accountingKeys.accounts,
    queryFn: ({ signal }) => read(ACCOUNTS, signal),
  });

export function useAccounts() {
  return useQuery(accountsQuery());
}

export function useLedger(accountId: string, from: string, to: string) {
  return useQuery<Ledger, ApiError>({
    queryKey: accountingKeys.ledger(accountId, from, to),
    queryFn: ({ signal }) => read(LEDGER, signal, { accountId, from, to }),
    enabled: accountId !== '',
  });
}

export function useTrialBalance(asOf: string, enabled: boolean) {
  return useQuery<TrialBalance, ApiError>({
    queryKey: accountingKeys.trialBalance(asOf),
    queryFn: ({ signal }) => read(TRIAL_BALANCE, signal, { asOf }),
    enabled,
  });
}

/** `from` blank: the service starts at the year start. */
export function useProfitAndLoss(from: string, to: string, enabled: boolean) {
  return useQuery<ProfitAndLoss, ApiError>({
    queryKey: accountingKeys.profitAndLoss(from, to),
    queryFn: ({ signal }) => read(PROFIT_AND_LOSS, signal, { ...(from === '' ? {} : { from }), to }),
    enabled,
  });
}

export function useBalanceSheet(asOf: string, enabled: boolean) {
  return useQuery<BalanceSheet, ApiError>({
    queryKey: accountingKeys.balanceSheet(asOf),
    queryFn: ({ signal }) => read(BALANCE_SHEET, signal, { asOf }),
    enabled,
  });
}

export function useReconciliation() {
  return useQuery<Reconciliation, ApiError>({
    queryKey: accountingKeys.reconciliation,
    queryFn: ({ signal }) => read(RECONCILIATION, signal),
  });
}

export function useFinancialYears() {
  return useQuery<FinancialYear[], ApiError>({
    queryKey: accountingKeys.years,
    queryFn: ({ signal }) => read(YEARS, signal),
  });
}

export async function postVoucher(request: VoucherRequest): Promise<void> {
  await api.post(VOUCHERS, request);
}

/** Answers the reversal voucher's id. */
export async function reverseVoucher(id: string, reason: string): Promise<string> {
  return (await api.post<{ id: string }>(`${VOUCHERS}/${id}/reverse`, { reason })).data.id;
}

export interface AccountRequest {
  code: string;
  name: string;
  accountType: string;
  accountGroup: string;
  description: string | null;
  status: string;
  version?: number;
  bank: {
    bankName: string;
    accountNumber: string | null;
    ifsc: string | null;
    branchName: string | null;
    isDefault: boolean;
  } | null;
}

export async function saveAccount(id: string | null, request: AccountRequest): Promise<void> {
  if (id === null) await api.post(ACCOUNTS, request);
  else await api.put(`${ACCOUNTS}/${id}`, request);
}

export async function postBackfill(): Promise<void> {
  await api.post('/accounting/backfill', {});
}

export async function openNextYear(): Promise<void> {
  await api.post(YEARS, {});
}

export async function closeYear(id: string): Promise<void> {
  await api.post(`${YEARS}/${id}/close`, {});
}
