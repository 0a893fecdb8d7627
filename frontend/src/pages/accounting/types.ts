// Records of the accounting screens, as the service sends them (amounts as decimal strings).

export type AccountType = 'ASSET' | 'LIABILITY' | 'EQUITY' | 'INCOME' | 'EXPENSE';

export interface Account {
  id: string;
  code: string;
  name: string;
  description: string | null;
  accountType: AccountType;
  accountGroup: string;
  status: 'ACTIVE' | 'INACTIVE';
  isControl: boolean;
  systemCode: string | null;
  /** Signed: positive is a debit balance. */
  balance: string;
  bankName: string | null;
  accountNumber: string | null;
  ifsc: string | null;
  bankBranch: string | null;
  isDefaultBank: boolean;
  version: number;
}

export interface DayBookRow {
  id: string;
  voucherDate: string;
  voucherNo: string;
  voucherType: string;
  sourceType: string | null;
  narration: string;
  totalAmount: string;
  status: 'POSTED' | 'REVERSED';
}

export interface VoucherLine {
  lineNo: number;
  accountCode: string;
  accountName: string;
  partyName: string | null;
  narration: string | null;
  debit: string;
  credit: string;
}

export interface Voucher {
  id: string;
  voucherNo: string;
  voucherType: string;
  voucherDate: string;
  branchCode: string;
  narration: string;
  sourceType: string | null;
  status: 'POSTED' | 'REVERSED';
  reversalOf: string | null;
  reversalOfNo: string | null;
  reversedByNo: string | null;
  totalAmount: string;
  lines: VoucherLine[];
}

export interface LedgerEntry {
  voucherId: string;
  date: string;
  voucherNo: string;
  partyName: string | null;
  narration: string | null;
  debit: string;
  credit: string;
  balance: string;
}

export interface Ledger {
  openingBalance: string;
  entries: LedgerEntry[];
  totalDebit: string;
  totalCredit: string;
  closingBalance: string;
}

export interface TrialBalance {
  rows: { id: string; code: string; name: string; accountGroup: string; debit: string; credit: string }[];
  totalDebit: string;
  totalCredit: string;
  balanced: boolean;
}

export interface StatementRow {
  id: string;
  code: string;
  name: string;
  accountType: AccountType;
  amount: string;
}

export interface ProfitAndLoss {
  rows: StatementRow[];
  totalIncome: string;
  totalExpense: string;
  from: string;
  to: string;
  grossProfit: string;
  netProfit: string;
}

export interface BalanceSheet {
  rows: StatementRow[];
  profitAndLoss: string;
  totalLiabilities: string;
  totalEquity: string;
  totalAssets: string;
  balanced: boolean;
}

export interface ReconciliationCheck {
  code: string;
  label: string;
  ok: boolean;
  ledger: string;
  expected: string;
  difference: string;
}

export interface Reconciliation {
  ok: boolean;
  checks: ReconciliationCheck[];
}

export interface FinancialYear {
  id: string;
  code: string;
  isCurrent: boolean;
  startDate: string;
  endDate: string;
  voucherCount: number;
  status: string;
}
