import { useState } from 'react';
import { formatDate, formatMoney, today } from '../../core/format';
import { Card, DataTable, Input, LoadingState, PageHeader, Select, type Column } from '../../core/ui';
import { useAccounts, useLedger } from './api';
import { drCr, joined, moneyOrBlank, monthStart } from './labels';
import type { Account, LedgerEntry } from './types';
import { VoucherDialog } from './VoucherDialog';


/** An entry with its place in the ledger, which tells two alike entries of one voucher apart. */
type Row = LedgerEntry & { position: number };

const COLUMNS: Column<Row>[] = [
  { key: 'date', header: 'Date', render: (row) => formatDate(row.date) },
  { key: 'voucher', header: 'Voucher', render: (row) => <span className="font-semibold">{row.voucherNo}</span> },
  { key: 'particulars', header: 'Particulars', render: (row) => joined(row.partyName, row.narration) },
  { key: 'debit', header: 'Debit', align: 'right', render: (row) => moneyOrBlank(row.debit) },
  { key: 'credit', header: 'Credit', align: 'right', render: (row) => moneyOrBlank(row.credit) },
  { key: 'balance', header: 'Balance', align: 'right', render: (row) => drCr(row.balance) },
];

/** The account the user chose, else the cash account, else none. */
export function ledgerAccountId(chosen: string, accounts: readonly Account[]): string {
  if (chosen !== '') return chosen;
  return accounts.find((account) => account.systemCode === 'CASH')?.id ?? '';
}

/** Any account's entries with opening, running and closing balance: the cash and bank books too. */
export function LedgerPage() {
  const accounts = useAccounts().data ?? [];
  const [chosen, setChosen] = useState('');
  const [from, setFrom] = useState(() => monthStart(today()));
  const [to, setTo] = useState(() => today());
  const [voucherId, setVoucherId] = useState<string | null>(null);
  const accountId = ledgerAccountId(chosen, accounts);
  const ledger = useLedger(accountId, from, to);
  const data = ledger.data;
  return (
    <div className="flex flex-col gap-4">
      <PageHeader
        title="Ledgers and books"
        description="Any account's entries with opening and running balance. Pick Cash in hand for the cash book or a bank account for the bank book."
      />
      <Card>
        <div className="mb-3 flex flex-wrap items-end gap-3">
          <Select label="Account" value={accountId} onChange={(event) => setChosen(event.target.value)}>
            {accounts.map((account) => (
              <option key={account.id} value={account.id}>{`${account.code} · ${account.name}`}</option>
            ))}
          </Select>
          <Input label="From" type="date" value={from} onChange={(event) => setFrom(event.target.value)} />
          <Input label="To" type="date" value={to} onChange={(event) => setTo(event.target.value)} />
        </div>
        {accountId !== '' &&
          (data === undefined ? (
            <LoadingState />
          ) : (
            <div className="flex flex-col gap-3">
              <p className="font-bold tabular-nums">{`Opening balance ${drCr(data.openingBalance)}`}</p>
              <DataTable
                columns={COLUMNS}
                data={data.entries.map((entry, position) => ({ ...entry, position }))}
                rowKey={(row) => row.position}
                onRowClick={(row) => setVoucherId(row.voucherId)}
                emptyTitle="No entries in this period"
              />
              <p className="text-right text-sm tabular-nums">
                {`Debits ${formatMoney(data.totalDebit)} · Credits ${formatMoney(data.totalCredit)} · Closing ${drCr(data.closingBalance)}`}
              </p>
            </div>
          ))}
      </Card>
      {voucherId !== null && <VoucherDialog voucherId={voucherId} onClose={() => setVoucherId(null)} />}
    </div>
  );
}
