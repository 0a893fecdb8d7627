import { Plus } from 'lucide-react';
import { useState } from 'react';
import { useAuth } from '../../core/auth';
import { Badge, Button, Card, Checkbox, DataTable, Input, Modal, PageHeader, Select, StatusBadge, useSave, type Column } from '../../core/ui';
import { accountingKeys, saveAccount, useAccounts } from './api';
import { formOf, NEW_ACCOUNT, toAccountRequest, withType, type AccountForm } from './accountRequest';
import { ACCOUNT_GROUPS, ACCOUNT_TYPES, codeLabel, drCr } from './labels';
import type { Account, AccountType } from './types';

function bankLine(account: Account): string | null {
  if (account.accountGroup !== 'BANK' || account.bankName === null) return null;
  return `${account.bankName}${account.accountNumber ? ` · ${account.accountNumber}` : ''}${account.isDefaultBank ? ' · default' : ''}`;
}

const COLUMNS: Column<Account>[] = [
  { key: 'code', header: 'Code', render: (row) => <span className="font-mono text-xs">{row.code}</span> },
  {
    key: 'account',
    header: 'Account',
    render: (row) => (
      <div>
        <div className="font-semibold">{row.name}</div>
        {bankLine(row) !== null && <div className="text-xs text-slate-500">{bankLine(row)}</div>}
      </div>
    ),
  },
  { key: 'type', header: 'Type', render: (row) => `${codeLabel(row.accountType)} · ${codeLabel(row.accountGroup)}` },
  {
    key: 'tags',
    header: '',
    render: (row) => (
      <div className="flex gap-1">
        {row.isControl && <Badge tone="blue">Control</Badge>}
        {row.systemCode !== null && <Badge tone="slate">System</Badge>}
        {row.status !== 'ACTIVE' && <StatusBadge status={row.status} />}
      </div>
    ),
  },
  { key: 'balance', header: 'Balance', align: 'right', render: (row) => drCr(row.balance) },
];

export function AccountDialog({ account, onClose }: { account: Account | null; onClose: () => void }) {
  const [form, setForm] = useState<AccountForm>(account === null ? NEW_ACCOUNT : formOf(account));
  const locked = account?.systemCode != null;
  const set = <Key extends keyof AccountForm>(key: Key, value: AccountForm[Key]) => setForm((current) => ({ ...current, [key]: value }));
  const saving = useSave({
    save: () => saveAccount(account?.id ?? null, toAccountRequest(form, account?.version)),
    invalidate: [accountingKeys.accounts],
    savedText: account === null ? 'Account created' : 'Account updated',
    onSaved: onClose,
  });
  return (
    <Modal
      open
      title={account === null ? 'New account' : `Edit ${account.name}`}
      onClose={onClose}
      footer={
        <>
          <Button variant="ghost" onClick={onClose}>
            Cancel
          </Button>
          <Button
            disabled={form.code.trim() === '' || form.name.trim() === ''}
            loading={saving.saving}
            onClick={() => void saving.run(undefined)}
          >
            Save
          </Button>
        </>
      }
    >
      <div className="grid gap-3 sm:grid-cols-2">
        <Input label="Code" required value={form.code} onChange={(event) => set('code', event.target.value)} />
        <Input label="Name" required value={form.name} onChange={(event) => set('name', event.target.value)} />
        <Select
          label="Type"
          disabled={locked}
          value={form.accountType}
          onChange={(event) => setForm((current) => withType(current, event.target.value as AccountType))}
        >
          {ACCOUNT_TYPES.map((type) => (
            <option key={type} value={type}>
              {codeLabel(type)}
            </option>
          ))}
        </Select>
        <Select label="Group" disabled={locked} value={form.accountGroup} onChange={(event) => set('accountGroup', event.target.value)}>
          {ACCOUNT_GROUPS[form.accountType].map((group) => (
            <option key={group} value={group}>
              {codeLabel(group)}
            </option>
          ))}
        </Select>
        <Select label="Status" disabled={locked} value={form.status} onChange={(event) => set('status', event.target.value)}>
          <option value="ACTIVE">Active</option>
          <option value="INACTIVE">Inactive</option>
        </Select>
        <Input label="Description" value={form.description} onChange={(event) => set('description', event.target.value)} />
        {form.accountGroup === 'BANK' && (
          <>
            <Input label="Bank name" value={form.bankName} onChange={(event) => set('bankName', event.target.value)} />
            <Input label="Account number" value={form.accountNumber} onChange={(event) => set('accountNumber', event.target.value)} />
            <Input label="IFSC" value={form.ifsc} onChange={(event) => set('ifsc', event.target.value)} />
            <Input label="Bank branch" value={form.bankBranch} onChange={(event) => set('bankBranch', event.target.value)} />
            <Checkbox
              className="sm:col-span-2"
              label="Default bank for UPI, card, bank and cheque receipts"
              checked={form.isDefaultBank}
              onChange={(event) => set('isDefaultBank', event.target.checked)}
            />
          </>
        )}
      </div>
    </Modal>
  );
}

type Open = { account: Account | null } | null;

/** The ledger accounts with their balances; accountants create and edit them here. */
export function ChartOfAccountsPage() {
  const { can } = useAuth();
  const accounts = useAccounts();
  const [open, setOpen] = useState<Open>(null);
  const editable = can('ACCOUNTING_POST');
  return (
    <div className="flex flex-col gap-4">
      <PageHeader
        title="Chart of accounts"
        description="Ledger accounts and their balances. Control accounts are kept by documents and cannot be used in manual vouchers."
        actions={
          editable ? (
            <Button onClick={() => setOpen({ account: null })}>
              <Plus aria-hidden="true" className="size-4" />
              New account
            </Button>
          ) : undefined
        }
      />
      <Card>
        <DataTable
          columns={COLUMNS}
          data={accounts.data}
          rowKey={(row) => row.id}
          isLoading={accounts.isPending}
          error={accounts.error}
          onRetry={() => void accounts.refetch()}
          onRowClick={editable ? (row) => setOpen({ account: row }) : undefined}
          emptyTitle="No accounts"
        />
      </Card>
      {open !== null && <AccountDialog account={open.account} onClose={() => setOpen(null)} />}
    </div>
  );
}
