import { Plus } from 'lucide-react';
import { useState } from 'react';
import { useAuth } from '../../../core/auth';
import { EMPTY_MARK } from '../../../core/format';
import { Button, Card, DataTable, PageHeader, SearchBar, StatusBadge, useList, type Column } from '../../../core/ui';
import { SupplierDialog } from './SupplierDialog';
import { SUPPLIERS_PATH, type Supplier } from './supplierForm';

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
  const list = useList<Supplier>(SUPPLIERS_PATH, { field: 'name', dir: 'asc' });
  // undefined: no dialog; null: a new supplier.
  const [open, setOpen] = useState<Supplier | null | undefined>(undefined);

  return (
    <>
      <PageHeader
        title="Suppliers"
        description="Manufacturers' C&F agents, stockists and wholesalers you buy from."
        actions={
          can('SUPPLIER_MANAGE') ? (
            <Button onClick={() => setOpen(null)}>
              <Plus aria-hidden="true" className="size-4" />
              New supplier
            </Button>
          ) : undefined
        }
      />
      <Card>
        <SearchBar value={list.search} onChange={list.setSearch} placeholder="Search name, code, GSTIN or phone" />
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
          emptyTitle="No suppliers found"
        />
      </Card>
      {open !== undefined && (
        <SupplierDialog key={open?.id ?? 'new'} supplier={open} onClose={() => setOpen(undefined)} />
      )}
    </>
  );
}
