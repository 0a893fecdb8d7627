import { useState } from 'react';
import { useNavigate } from 'react-router';
import { useAuth } from '../../../core/auth';
import { formatDate, formatMoney } from '../../../core/format';
import { FilterSelect, ListPage, StatusBadge, useList, type Column } from '../../../core/ui';
import { statusOptions } from '../statusOptions';
import { DOCUMENT_STATUSES, type DocumentStatus, type PurchaseInvoiceRow } from '../types';
import { PURCHASE_INVOICES_PATH } from './api';

const STATUSES = statusOptions(DOCUMENT_STATUSES);

/** A draft has no purchase number yet. */
export const documentText = (documentNo: string | null) => (documentNo ? documentNo : 'Draft');

const COLUMNS: Column<PurchaseInvoiceRow>[] = [
  { key: 'documentNo', header: 'Document', render: (row) => <span className="font-semibold">{documentText(row.documentNo)}</span> },
  { key: 'date', header: 'Bill date', sortable: true, render: (row) => formatDate(row.supplierInvoiceDate) },
  { key: 'supplierInvoiceNo', header: 'Supplier bill no.', render: (row) => row.supplierInvoiceNo },
  { key: 'supplier', header: 'Supplier', render: (row) => row.supplierName },
  { key: 'warehouse', header: 'Warehouse', render: (row) => row.warehouseCode },
  { key: 'total', header: 'Total', align: 'right', render: (row) => formatMoney(row.totalAmount) },
  { key: 'status', header: 'Status', render: (row) => <StatusBadge status={row.status} /> },
];

/** The supplier bills: drafts, posted (received into stock) and cancelled. */
export function PurchaseInvoicesPage() {
  const { can } = useAuth();
  const navigate = useNavigate();
  const [status, setStatus] = useState<'' | DocumentStatus>('');
  const list = useList<PurchaseInvoiceRow>(PURCHASE_INVOICES_PATH, { field: 'date', dir: 'desc' }, { status });

  return (
    <ListPage
      title="Purchase invoices"
      description="Supplier bills. Posting a bill receives its goods into stock."
      list={list}
      columns={COLUMNS}
      rowKey={(row) => row.id}
      searchPlaceholder="Search document no., supplier invoice no. or supplier"
      filters={
        <FilterSelect
          label="Status"
          options={STATUSES}
          value={status}
          onChange={(next) => {
            setStatus(next);
            list.setPage(0);
          }}
        />
      }
      newLabel="New purchase"
      onNew={can('PURCHASE_CREATE') ? () => void navigate('/purchases/invoices/new') : undefined}
      onRowClick={(row) => void navigate(`/purchases/invoices/${row.id}`)}
      emptyTitle="No purchase invoices yet"
    />
  );
}
