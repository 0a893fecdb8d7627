import { ShoppingCart } from 'lucide-react';
import { useState } from 'react';
import { useNavigate } from 'react-router';
import { useAuth } from '../../../core/auth';
import { formatDate, formatMoney } from '../../../core/format';
import { Badge, Button, FilterSelect, ListPage, StatusBadge, codeFilterOptions, useList, type Column } from '../../../core/ui';
import { SALES_INVOICES_PATH } from '../invoices/api';
import type { DocumentStatus, InvoiceType, PaymentStatus } from '../types';
import { invoiceDueText, invoiceNumberText, showsPaymentStatus } from './rules';
import type { SalesInvoiceRow } from './types';

const TYPES = codeFilterOptions<InvoiceType>('Type', ['WHOLESALE', 'RETAIL']);
const STATUSES = codeFilterOptions<DocumentStatus>('Status', ['DRAFT', 'POSTED', 'CANCELLED']);
const PAYMENT_STATUSES = codeFilterOptions<PaymentStatus>('Payment', ['UNPAID', 'PARTIAL', 'PAID']);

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
    <ListPage
      title="Sales invoices"
      description="Wholesale and retail bills. Posting issues stock and charges the customer account."
      list={list}
      columns={COLUMNS}
      rowKey={(row) => row.id}
      searchPlaceholder="Search invoice no., customer or phone"
      filters={
        <>
          <FilterSelect label="Type" options={TYPES} value={type} onChange={setType} />
          <FilterSelect label="Status" options={STATUSES} value={status} onChange={setStatus} />
          <FilterSelect label="Payment" options={PAYMENT_STATUSES} value={paymentStatus} onChange={setPaymentStatus} />
        </>
      }
      actions={
        can('SALES_CREATE') ? (
          <Button variant="secondary" onClick={() => void navigate('/sales/pos')}>
            <ShoppingCart aria-hidden="true" className="size-4" />
            Retail POS
          </Button>
        ) : undefined
      }
      newLabel="New wholesale invoice"
      onNew={can('SALES_CREATE') ? () => void navigate('/sales/invoices/new') : undefined}
      onRowClick={(row) => void navigate(`/sales/invoices/${row.id}`)}
      emptyTitle="No sales invoices yet"
    />
  );
}
