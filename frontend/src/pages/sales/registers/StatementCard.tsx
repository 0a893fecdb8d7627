import { useState } from 'react';
import { formatDate, formatDrCr, formatMoney } from '../../../core/format';
import { Card, DataTable, type Column } from '../../../core/ui';
import { useStatement } from '../accounts/api';
import { entryTypeText, isAbove0 } from './rules';
import type { StatementEntry } from './types';

const amountAbove0 = (value: StatementEntry['debit']) => (isAbove0(value) ? formatMoney(value) : '');

const COLUMNS: Column<StatementEntry>[] = [
  { key: 'date', header: 'Date', render: (row) => formatDate(row.entryDate) },
  { key: 'type', header: 'Type', render: (row) => entryTypeText(row.entryType) },
  { key: 'document', header: 'Document', render: (row) => row.documentNo ?? '' },
  { key: 'debit', header: 'Debit', align: 'right', render: (row) => amountAbove0(row.debit) },
  { key: 'credit', header: 'Credit', align: 'right', render: (row) => amountAbove0(row.credit) },
  { key: 'balance', header: 'Balance', align: 'right', render: (row) => formatDrCr(row.balance) },
];

/** The customer's account entries, oldest first, with the running balance. */
export function StatementCard({ customerId }: { customerId: string }) {
  const [page, setPage] = useState(0);
  const statement = useStatement(customerId, page);
  return (
    <Card title="Statement">
      <DataTable
        columns={COLUMNS}
        data={statement.data}
        rowKey={(row) => row.id}
        isLoading={statement.isPending}
        error={statement.error}
        onRetry={() => void statement.refetch()}
        onPage={setPage}
        emptyTitle="No transactions"
      />
    </Card>
  );
}
