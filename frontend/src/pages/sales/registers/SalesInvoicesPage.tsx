import { Plus, ShoppingCart } from 'lucide-react';
import { useState } from 'react';
import { useNavigate } from 'react-router';
import { useAuth } from '../../../core/auth';
import { formatDate, formatMoney } from '../../../core/format';
import { Badge, Button, Card, DataTable, PageHeader, SearchBar, StatusBadge, useList, type Column } from '../../../core/ui';
import { SALES_INVOICES_PATH } from '../invoices/api';
import type { DocumentStatus, InvoiceType, PaymentStatus } from '../types';
import { FilterSelect } from './FilterSelect';
import { invoiceDueText, invoiceNumberText, showsPaymentStatus } from './rules';
import type { SalesInvoiceRow } from './types';

const TYPES: readonly InvoiceType[] = ['WHOLESALE', 'RETAIL'];
const STATUSES: readonly DocumentStatus[] = ['DRAFT', 'POSTED', 'CANCELLED'];
const PAYMENT_STATUSES: readonly PaymentStatus[] = ['UNPAID', 'PARTIAL', 'PAID'];

const COLUMNS: Column<SalesInvoiceRow>[] = [
  {
    key: 'documentNo',
    header: 'Invoice',
    sortable: true,
    render: (row) => <span className="font-semibold">{invoiceNumberText(row)}</span>,
  },
  { key: 'date', header: 'Date', sortable: true, render: (row) => formatDate(row.invoiceDate) },
  { key: 'customer', header: 'Customer', sortable: true, render: (row) => row.customerName },
  {
    key: 'type',
    header: 'Type',
    render: (row) =>
      row.invoiceType === 'RETAIL' ? <Badge tone="blue">Retail</Badge> : <Badge>Wholesale</Badge>,
  },
  { key: 'total', header: 'Total', align: 'right', sortable: true, render: (row) => formatMoney(row.totalAmount) },
  { key: 'due', header: 'Due', align: 'right', render: invoiceDueText },
  {
    key: 'status',
    header: 'Status',
    sortable: true,
    render: (row) => (
      <span className="inline-flex flex-wrap gap-1">
        <StatusBadge status={row.status} />
        {showsPaymentStatus(row) && <StatusBadge status={row.paymentStatus} />}
      </span>
    ),
  },
];

/** Every wholesale and retail bill, drafts included. */
export function SalesInvoicesPage() {
  const { can } = useAuth();
  const navigate = useNavigate();
  const [type, setType] = useState<'' | InvoiceType>('');
  const [status, setStatus] = useState<'' | DocumentStatus>('');
  const [paymentStatus, setPaymentStatus] = useState<'' | PaymentStatus>('');
  const list = useList<SalesInvoiceRow>(SALES_INVOICES_PATH, { field: 'date', dir: 'desc' }, { status, type, paymentStatus });

  return (
    <>
      <PageHeader
        title="Sales invoices"
        description="Wholesale and retail bills. Posting issues stock and charges the customer account."
        actions={
          can('SALES_CREATE') ? (
            <>
              <Button variant="secondary" onClick={() => void navigate('/sales/pos')}>
                <ShoppingCart aria-hidden="true" className="size-4" />
                Retail POS
              </Button>
              <Button onClick={() => void navigate('/sales/invoices/new')}>
                <Plus aria-hidden="true" className="size-4" />
                New wholesale invoice
              </Button>
            </>
          ) : undefined
        }
      />
      <Card>
        <SearchBar value={list.search} onChange={list.setSearch} placeholder="Search invoice no., customer or phone">
          <FilterSelect label="Type" codes={TYPES} value={type} onChange={setType} />
          <FilterSelect label="Status" codes={STATUSES} value={status} onChange={setStatus} />
          <FilterSelect label="Payment" codes={PAYMENT_STATUSES} value={paymentStatus} onChange={setPaymentStatus} />
        </SearchBar>
        <DataTable
          columns={COLUMNS}
          data={list.query.data}
          rowKey={(row) => row.id}
          isLoading={list.query.isPending}
          error={list.query.error}
          onRetry={() => void list.query.refetch()}
          sort={list.sort}
          onSort={list.setSort}
          onPage={list.setPage}
          onRowClick={(row) => void navigate(`/sales/invoices/${row.id}`)}
          emptyTitle="No sales invoices yet"
        />
      </Card>
    </>
  );
}
