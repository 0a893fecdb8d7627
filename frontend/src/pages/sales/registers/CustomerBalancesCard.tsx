import { EMPTY_MARK, formatDate, formatDrCr, formatMoney } from '../../../core/format';
import { isAboveZero } from '../../../core/money';
import { Card, DataTable, SearchBar, useList, type Column } from '../../../core/ui';
import { CUSTOMER_BALANCES_PATH, type CustomerBalance, type CustomerBalanceTotals } from '../accounts/api';

const COLUMNS: Column<CustomerBalance>[] = [
  {
    key: 'name',
    header: 'Customer',
    sortable: true,
    render: (row) => (
      <>
        <span className="font-semibold">{row.name}</span>
        <span className="ml-1 text-xs text-slate-500">{row.code}</span>
      </>
    ),
  },
  { key: 'balance', header: 'Balance', align: 'right', sortable: true, render: (row) => formatDrCr(row.balance) },
  {
    key: 'overdue',
    header: 'Overdue',
    align: 'right',
    sortable: true,
    render: (row) => (isAboveZero(row.overdue) ? <span className="text-red-600">{formatMoney(row.overdue)}</span> : EMPTY_MARK),
  },
  { key: 'oldestDue', header: 'Oldest due', sortable: true, render: (row) => formatDate(row.oldestDueDate) },
  { key: 'creditLimit', header: 'Credit limit', align: 'right', sortable: true, render: (row) => formatMoney(row.creditLimit) },
];

/** "2 customers · balance ₹1,485.00 Dr · overdue ₹168.00" */
export function balanceTotalsText(totals: CustomerBalanceTotals | undefined): string {
  if (totals === undefined) return '…';
  const count = `${totals.count} ${totals.count === 1 ? 'customer' : 'customers'}`;
  return `${count} · balance ${formatDrCr(totals.balance)} · overdue ${formatMoney(totals.overdue)}`;
}

/** Every customer with a balance, largest first, before one is opened. */
export function CustomerBalancesCard({ onOpen }: { onOpen: (customer: CustomerBalance) => void }) {
  const list = useList<CustomerBalance>(CUSTOMER_BALANCES_PATH, { field: 'balance', dir: 'desc' });
  const totals = (list.query.data as { totals?: CustomerBalanceTotals } | undefined)?.totals;
  return (
    <Card title="Customers with a balance">
      <SearchBar value={list.search} onChange={list.setSearch} placeholder="Search customer name or code" />
      <p className="mb-3 text-sm font-medium text-ink tabular-nums" aria-label="Totals">
        {balanceTotalsText(totals)}
      </p>
      <DataTable
        columns={COLUMNS}
        data={list.query.data}
        rowKey={(row) => row.customerId}
        isLoading={list.query.isPending}
        error={list.query.error}
        onRetry={() => void list.query.refetch()}
        sort={list.sort}
        onSort={list.setSort}
        onPage={list.setPage}
        onRowClick={onOpen}
        emptyTitle="Every account is settled"
        cardsWhenNarrow
      />
    </Card>
  );
}
