import type { AccountRequest } from './api';
import { ACCOUNT_GROUPS } from './labels';
import type { Account, AccountType } from './types';

/** The account dialog's fields, as typed. */
export interface AccountForm {
  code: string;
  name: string;
  accountType: AccountType;
  accountGroup: string;
  status: string;
  description: string;
  bankName: string;
  accountNumber: string;
  ifsc: string;
  bankBranch: string;
  isDefaultBank: boolean;
}

export const NEW_ACCOUNT: AccountForm = {
  code: '',
  name: '',
  accountType: 'EXPENSE',
  accountGroup: 'INDIRECT_EXPENSES',
  status: 'ACTIVE',
  description: '',
  bankName: '',
  accountNumber: '',
  ifsc: '',
  bankBranch: '',
  isDefaultBank: false,
};

export function formOf(account: Account): AccountForm {
  return {
    code: account.code,
    name: account.name,
    accountType: account.accountType,
    accountGroup: account.accountGroup,
    status: account.status,
    description: account.description ?? '',
    bankName: account.bankName ?? '',
    accountNumber: account.accountNumber ?? '',
    ifsc: account.ifsc ?? '',
    bankBranch: account.bankBranch ?? '',
    isDefaultBank: account.isDefaultBank,
  };
}

/** A type change starts the group at the type's first. */
export const withType = (form: AccountForm, accountType: AccountType): AccountForm => ({
  ...form,
  accountType,
  accountGroup: ACCOUNT_GROUPS[accountType][0] ?? '',
});

const orNull = (text: string) => (text.trim() === '' ? null : text.trim());

export function toAccountRequest(form: AccountForm, version?: number): AccountRequest {
  const bank =
    form.accountGroup === 'BANK' && form.bankName.trim() !== ''
      ? {
          bankName: form.bankName.trim(),
          accountNumber: orNull(form.accountNumber),
          ifsc: orNull(form.ifsc.toUpperCase()),
          branchName: orNull(form.bankBranch),
          isDefault: form.isDefaultBank,
        }
      : null;
  return {
    code: form.code.trim(),
    name: form.name.trim(),
    accountType: form.accountType,
    accountGroup: form.accountGroup,
    description: orNull(form.description),
    status: form.status,
    ...(version === undefined ? {} : { version }),
    bank,
  };
}
