import { useState } from 'react';
import { useAuth } from '../auth';
import { formatDate, formatMoney, formatQuantity } from '../format';
import { Card, DataTable, ErrorState, LoadingState, useLookups, type Column } from '../ui';
import { useDashboard, type Dashboard } from './api';
import { FigureCard } from './FigureCard';
import { figureCards } from './figures';
import { SalesChart } from './SalesChart';
import { WelcomeHeader } from './WelcomeHeader';

export const NO_SALES_TEXT = 'No sales this month.';
const CARD_DELAY_MS = 40;

type BranchRow = Dashboard['branchPerformance'][number];
type ProductRow = Dashboard['topProducts'][number];
type CustomerRow = Dashboard['topCustomers'][number];

const branchColumns: Column<BranchRow>[] = [
  { key: 'name', header: 'Branch', render: (row) => row.name },
  { key: 'sales', header: 'Sales', align: 'right', render: (row) => formatMoney(row.sales) },
  { key: 'invoices', header: 'Invoices', align: 'right', render: (row) => row.invoices },
  { key: 'purchases', header: 'Purchases', align: 'right', render: (row) => formatMoney(row.purchases) },
  { key: 'receivables', header: 'Receivables', align: 'right', render: (row) => formatMoney(row.receivables) },
];

const productColumns: Column<ProductRow>[] = [
  { key: 'name', header: 'Product', render: (row) => row.name },
  { key: 'quantity', header: 'Units', align: 'right', render: (row) => formatQuantity(row.quantity) },
  { key: 'sales', header: 'Net sales', align: 'right', render: (row) => formatMoney(row.sales) },
  { key: 'margin', header: 'Margin', align: 'right', render: (row) => formatMoney(row.margin) },
];

const customerColumns: Column<CustomerRow>[] = [
  { key: 'name', header: 'Customer', render: (row) => row.name },
  { key: 'invoices', header: 'Invoices', align: 'right', render: (row) => row.invoices },
  { key: 'sales', header: 'Sales', align: 'right', render: (row) => formatMoney(row.sales) },
];

function BranchChoice({ value, onChange }: { value: string; onChange: (id: string) => void }) {
  const lookups = useLookups();
  const branches = lookups.data?.branches ?? [];
  if (branches.length <= 1) return null;
  return (
    <select
      aria-label="Branch"
      value={value}
      onChange={(event) => onChange(event.target.value)}
      className="h-10 rounded-lg border border-slate-300 bg-white px-3 text-sm"
    >
      <option value="">All my branches</option>
      {branches.map((branch) => (
        <option key={branch.id} value={branch.id}>
          {branch.name}
        </option>
      ))}
    </select>
  );
}

function Figures({ data }: { data: Dashboard }) {
  return (
    <>
      <div className="grid grid-cols-1 gap-4 sm:grid-cols-2 lg:grid-cols-4">
        {figureCards(data).map((figure, i) => (
          <FigureCard key={figure.label} {...figure} delay={i * CARD_DELAY_MS} />
        ))}
      </div>
      <div className="mt-4 grid grid-cols-1 gap-4 lg:grid-cols-2">
        <Card title="Sales, last 14 days">
          <SalesChart trend={data.salesTrend} />
        </Card>
        <Card title="Branch performance (month)" bodyClassName="p-0">
          <DataTable columns={branchColumns} data={data.branchPerformance} rowKey={(row) => row.branchId} />
        </Card>
        <Card title="Top products (month)" bodyClassName="p-0">
          {data.topProducts.length === 0 ? (
            <p className="p-4 text-sm text-slate-500">{NO_SALES_TEXT}</p>
          ) : (
            <DataTable columns={productColumns} data={data.topProducts} rowKey={(row) => row.productId} />
          )}
        </Card>
        <Card title="Top customers (month)" bodyClassName="p-0">
          {data.topCustomers.length === 0 ? (
            <p className="p-4 text-sm text-slate-500">{NO_SALES_TEXT}</p>
          ) : (
            <DataTable columns={customerColumns} data={data.topCustomers} rowKey={(row) => row.customerId ?? 'walk-in'} />
          )}
        </Card>
      </div>
    </>
  );
}

/** The landing page at `/`: a welcome for everyone, the business figures for holders of DASHBOARD_VIEW. */
export function DashboardPage() {
  const { can } = useAuth();
  const allowed = can('DASHBOARD_VIEW');
  const [branchId, setBranchId] = useState('');
  const figures = useDashboard(branchId, allowed);

  if (!allowed) return <WelcomeHeader />;
  const asOf = figures.data === undefined ? undefined : <> · Figures as of {formatDate(figures.data.asOf)}</>;
  return (
    <>
      <WelcomeHeader descriptionSuffix={asOf} actions={<BranchChoice value={branchId} onChange={setBranchId} />} />
      {figures.isPending && <LoadingState />}
      {figures.isError && <ErrorState error={figures.error} onRetry={() => void figures.refetch()} />}
      {figures.data !== undefined && <Figures data={figures.data} />}
    </>
  );
}
