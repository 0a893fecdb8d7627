import { useAuth } from '../../../core/auth';
import { EMPTY_MARK } from '../../../core/format';
import { ListPage, StatusBadge, useList, useRecordDialog, type Column } from '../../../core/ui';
import { MANUFACTURERS_PATH } from './api';
import { ManufacturerDialog } from './ManufacturerDialog';
import type { Manufacturer } from './manufacturerForm';

const COLUMNS: Column<Manufacturer>[] = [
  { key: 'code', header: 'Code', sortable: true, render: (row) => <span className="font-semibold">{row.code}</span> },
  { key: 'name', header: 'Name', sortable: true, render: (row) => row.name },
  { key: 'gstin', header: 'GSTIN', render: (row) => row.gstin || EMPTY_MARK },
  { key: 'phone', header: 'Phone', render: (row) => row.phone || EMPTY_MARK },
  { key: 'status', header: 'Status', render: (row) => <StatusBadge status={row.active ? 'ACTIVE' : 'INACTIVE'} /> },
];

/** The pharmaceutical companies whose products are distributed. */
export function ManufacturersPage() {
  const { can } = useAuth();
  const dialog = useRecordDialog<Manufacturer>();
  const list = useList<Manufacturer>(MANUFACTURERS_PATH, { field: 'name', dir: 'asc' });

  return (
    <ListPage
      title="Manufacturers"
      description="Pharmaceutical companies whose products you distribute."
      list={list}
      columns={COLUMNS}
      rowKey={(row) => row.id}
      searchPlaceholder="Search code or name"
      newLabel="New manufacturer"
      onNew={can('MANUFACTURER_MANAGE') ? dialog.openNew : undefined}
      onRowClick={dialog.openRecord}
    >
      {dialog.record !== undefined && (
        <ManufacturerDialog key={dialog.record?.id ?? 'new'} manufacturer={dialog.record} onClose={dialog.close} />
      )}
    </ListPage>
  );
}
