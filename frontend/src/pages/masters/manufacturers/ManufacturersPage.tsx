import { Plus } from 'lucide-react';
import { useState } from 'react';
import { useAuth } from '../../../core/auth';
import { EMPTY_MARK } from '../../../core/format';
import { Button, Card, DataTable, PageHeader, SearchBar, StatusBadge, useList, type Column } from '../../../core/ui';
import { ManufacturerDialog } from './ManufacturerDialog';
import { MANUFACTURERS_PATH, type Manufacturer } from './manufacturerForm';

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
  const list = useList<Manufacturer>(MANUFACTURERS_PATH, { field: 'name', dir: 'asc' });
  // undefined: no dialog; null: a new manufacturer.
  const [open, setOpen] = useState<Manufacturer | null | undefined>(undefined);

  return (
    <>
      <PageHeader
        title="Manufacturers"
        description="Pharmaceutical companies whose products you distribute."
        actions={
          can('MANUFACTURER_MANAGE') ? (
            <Button onClick={() => setOpen(null)}>
              <Plus aria-hidden="true" className="size-4" />
              New manufacturer
            </Button>
          ) : undefined
        }
      />
      <Card>
        <SearchBar value={list.search} onChange={list.setSearch} placeholder="Search code or name" />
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
          onRowClick={setOpen}
        />
      </Card>
      {open !== undefined && (
        <ManufacturerDialog key={open?.id ?? 'new'} manufacturer={open} onClose={() => setOpen(undefined)} />
      )}
    </>
  );
}
