import { Check, X } from 'lucide-react';
import { useAuth } from '../../core/auth';
import { formatDate } from '../../core/format';
import { Badge, Button, Card, DataTable, ErrorState, LoadingState, PageHeader, StatusBadge, useSave, type Column } from '../../core/ui';
import { accountingKeys, closeYear, openNextYear, postBackfill, useFinancialYears, useReconciliation } from './api';
import type { FinancialYear, ReconciliationCheck } from './types';

const CHECK_COLUMNS: Column<ReconciliationCheck>[] = [
  {
    key: 'ok',
    header: '',
    render: (row) =>
      row.ok ? (
        <Check role="img" aria-label="ok" className="size-4 text-green-600" />
      ) : (
        <X role="img" aria-label="failed" className="size-4 text-red-600" />
      ),
  },
  { key: 'check', header: 'Check', render: (row) => row.label },
  { key: 'books', header: 'Books', align: 'right', render: (row) => row.ledger },
  { key: 'expected', header: 'Expected', align: 'right', render: (row) => row.expected },
  {
    key: 'difference',
    header: 'Difference',
    align: 'right',
    render: (row) => <span className={row.ok ? undefined : 'font-bold text-red-600'}>{row.difference}</span>,
  },
];

function ChecksCard() {
  const { can } = useAuth();
  const checks = useReconciliation();
  const backfill = useSave({
    save: postBackfill,
    invalidate: [accountingKeys.reconciliation, accountingKeys.vouchers, accountingKeys.accounts],
    savedText: 'Missing vouchers posted',
  });
  const data = checks.data;
  const title =
    data === undefined ? (
      'Checks'
    ) : (
      <span className="flex items-center gap-2">
        {data.ok ? <Check aria-hidden="true" className="size-4 text-green-600" /> : <X aria-hidden="true" className="size-4 text-red-600" />}
        {data.ok ? 'All checks pass' : 'Some checks need attention'}
      </span>
    );
  return (
    <Card
      title={title}
      actions={
        can('ACCOUNTING_POST') ? (
          <Button variant="ghost" loading={backfill.saving} onClick={() => void backfill.run(undefined)}>
            Post missing vouchers
          </Button>
        ) : undefined
      }
    >
      {data === undefined ? <LoadingState /> : <DataTable columns={CHECK_COLUMNS} data={data.checks} rowKey={(row) => row.code} />}
    </Card>
  );
}

function YearsCard() {
  const { can } = useAuth();
  const years = useFinancialYears();
  const closes = can('FINANCIAL_CLOSE');
  const opening = useSave({ save: openNextYear, invalidate: [accountingKeys.years], savedText: 'Financial years updated' });
  const closing = useSave({ save: closeYear, invalidate: [accountingKeys.years], savedText: 'Financial years updated' });
  const close = (year: FinancialYear) => {
    if (window.confirm(`Close ${year.code}? No document or voucher can be dated in it afterwards.`)) void closing.run(year.id);
  };
  const columns: Column<FinancialYear>[] = [
    {
      key: 'year',
      header: 'Year',
      render: (row) => (
        <span className="flex items-center gap-2">
          {row.code}
          {row.isCurrent && <Badge tone="blue">current</Badge>}
        </span>
      ),
    },
    { key: 'period', header: 'Period', render: (row) => `${formatDate(row.startDate)} – ${formatDate(row.endDate)}` },
    { key: 'vouchers', header: 'Vouchers', align: 'right', render: (row) => row.voucherCount },
    { key: 'status', header: 'Status', render: (row) => <StatusBadge status={row.status} /> },
    {
      key: 'close',
      header: '',
      render: (row) =>
        closes && row.status === 'OPEN' ? (
          <Button variant="ghost" size="sm" onClick={() => close(row)}>
            Close year
          </Button>
        ) : null,
    },
  ];
  return (
    <Card
      title="Financial years"
      actions={
        closes ? (
          <Button variant="secondary" loading={opening.saving} onClick={() => void opening.run(undefined)}>
            Open next year
          </Button>
        ) : undefined
      }
    >
      {years.error ? (
        <ErrorState error={years.error} />
      ) : (
        <DataTable columns={columns} data={years.data} rowKey={(row) => row.id} isLoading={years.isPending} />
      )}
    </Card>
  );
}

/** The service's checks that the books agree with the documents, and the financial years. */
export function BooksHealthPage() {
  const checks = useReconciliation();
  return (
    <div className="flex flex-col gap-4">
      <PageHeader
        title="Reconciliation and periods"
        description="Checks that the books balance and agree with invoices, returns, receipts, payments, customer ledgers and stock."
        actions={
          <Button variant="secondary" loading={checks.isFetching} onClick={() => void checks.refetch()}>
            Run checks again
          </Button>
        }
      />
      <ChecksCard />
      <YearsCard />
    </div>
  );
}
