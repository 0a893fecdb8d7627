import { ShoppingCart } from 'lucide-react';
import { useState } from 'react';
import { useNavigate } from 'react-router';
import { useAuth } from '../../../core/auth';
import { formatDate, formatMoney } from '../../../core/format';
import {
  Badge,
  Button,
  DateRangeFilter,
  FilterSelect,
  ListPage,
  RegisterSummary,
  StatusBadge,
  codeFilterOptions,
  useDateRange,
  listParams,
  useList,
  type Column,
  type FilterOption,
} from '../../../core/ui';
import { SALES_INVOICES_PATH } from '../invoices/api';
import type { DocumentStatus, InvoiceType, PaymentStatus } from '../types';
import { invoiceDueText, invoiceNumberText, showsPaymentStatus } from './rules';
import { INVOICE_SHEET, namedFilters, type RegisterTotals } from './registerExport';
import { useRegisterExport } from './useRegisterExport';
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

/** The label of a filter's choice when one is made ("Posted"); nothing for "all". */
const chosen = <Value extends string>(options: ReadonlyArray<FilterOption<Value>>, value: Value) =>
  value === '' ? [] : options.filter((option) => option.value === value).map((option) => option.label);

/** "3 invoices · total ₹1,180.00 · outstanding ₹500.00" */
export function invoiceTotalsText(totals: RegisterTotals | undefined): string {
  if (totals === undefined) return '…';
  const count = `${totals.count} ${totals.count === 1 ? 'invoice' : 'invoices'}`;
  return `${count} · total ${formatMoney(totals.totalAmount)} · outstanding ${formatMoney(totals.outstanding)}`;
}

/** Every wholesale and retail bill, drafts included, of a period (this month at first). */
export function SalesInvoicesPage() {
  const { can } = useAuth();
  const navigate = useNavigate();
  const [type, setType] = useState<'' | InvoiceType>('');
  const [status, setStatus] = useState<'' | DocumentStatus>('');
  const [paymentStatus, setPaymentStatus] = useState<'' | PaymentStatus>('');
  const [range, setRange] = useDateRange();
  const extra = { status, type, paymentStatus, from: range.from, to: range.to };
  const list = useList<SalesInvoiceRow>(SALES_INVOICES_PATH, { field: 'date', dir: 'desc' }, extra);
  const sheet = useRegisterExport(SALES_INVOICES_PATH, INVOICE_SHEET);
  const totals = (list.query.data as { totals?: RegisterTotals } | undefined)?.totals;
  const named = namedFilters(range, [...chosen(TYPES, type), ...chosen(STATUSES, status), ...chosen(PAYMENT_STATUSES, paymentStatus)], list.search);
  const exportRows = () => {
    // Every page, not the one on screen.
    const params = listParams(list.search, list.sort, 0, extra);
    delete params.page;
    delete params.size;
    sheet.run(params);
  };

  return (
    <ListPage
      title="Sales invoices"
      description="Wholesale and retail bills. Posting issues stock and charges the customer account."
      list={list}
      columns={COLUMNS}
      rowKey={(row) => row.id}
      searchPlaceholder="Search invoice no., customer or phone"
      summary={
        <RegisterSummary
          filters={named}
          figures={invoiceTotalsText(totals)}
          onExport={exportRows}
          exporting={sheet.exporting}
        />
      }
      filters={
        <>
          <DateRangeFilter value={range} onChange={setRange} />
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
