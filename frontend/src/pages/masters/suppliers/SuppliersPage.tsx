import { useAuth } from '../../../core/auth';
import { EMPTY_MARK } from '../../../core/format';
import { ListPage, StatusBadge, useList, useRecordDialog, type Column } from '../../../core/ui';
import { SUPPLIERS_PATH } from './api';
import { SupplierDialog } from './SupplierDialog';
import type { Supplier } from './supplierForm';

function location(row: Supplier): string {
  return [row.city, row.state].filter((part) => part !== null && part !== undefined && part !== '').join(', ');
}

const COLUMNS: Column<Supplier>[] = [
  { key: 'code', header: 'Code', sortable: true, render: (row) => <span className="font-semibold">{row.code}</span> },
  { key: 'name', header: 'Name', sortable: true, render: (row) => row.name },
  { key: 'gstin', header: 'GSTIN', render: (row) => row.gstin || EMPTY_MARK },
  { key: 'location', header: 'Location', render: location },
  { key: 'creditDays', header: 'Credit days', align: 'right', render: (row) => row.creditDays ?? EMPTY_MARK },
  { key: 'status', header: 'Status', sortable: true, render: (row) => <StatusBadge status={row.status} /> },
];

/** The parties the distributor buys from. */
export function SuppliersPage() {
  const { can } = useAuth();
  const dialog = useRecordDialog<Supplier>();
  const list = useList<Supplier>(SUPPLIERS_PATH, { field: 'name', dir: 'asc' });

  return (
    <ListPage
      title="Suppliers"
      description="Manufacturers' C&F agents, stockists and wholesalers you buy from."
      list={list}
      columns={COLUMNS}
      rowKey={(row) => row.id}
      searchPlaceholder="Search name, code, GSTIN or phone"
      emptyTitle="No suppliers found"
      newLabel="New supplier"
      onNew={can('SUPPLIER_MANAGE') ? dialog.openNew : undefined}
      onRowClick={dialog.openRecord}
    >
      {dialog.record !== undefined && (
        <SupplierDialog key={dialog.record?.id ?? 'new'} supplier={dialog.record} onClose={dialog.close} />
      )}
    </ListPage>
  );
}
