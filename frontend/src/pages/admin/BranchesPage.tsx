import { Plus } from 'lucide-react';
import { useAuth } from '../../core/auth';
import { EMPTY_MARK } from '../../core/format';
import {
  Badge,
  Button,
  Card,
  DataTable,
  PageHeader,
  SearchBar,
  StatusBadge,
  useList,
  useRecordDialog,
  useSave,
  type Column,
  type ListState,
} from '../../core/ui';
import {
  BRANCHES_PATH,
  WAREHOUSES_PATH,
  organisationKeys,
  setStatus,
  type Branch,
  type RecordStatus,
  type Warehouse,
} from './branches/api';
import { BranchDialog } from './branches/BranchDialog';
import { WarehouseDialog } from './branches/WarehouseDialog';

const statusText = (status: RecordStatus) => `Status changed to ${status.toLowerCase()}`;
const flipped = (status: RecordStatus): RecordStatus => (status === 'ACTIVE' ? 'INACTIVE' : 'ACTIVE');

function useStatusChange(path: string) {
  return useSave({
    save: (row: { id: string; status: RecordStatus }) => setStatus(path, row.id, flipped(row.status)),
    invalidate: organisationKeys,
    savedText: statusText,
  });
}

function StatusButton({ status, busy, onClick }: { status: RecordStatus; busy: boolean; onClick: () => void }) {
  return (
    // Clicks and keys here are the button's, not the row's.
    <div className="flex justify-end" onClick={(event) => event.stopPropagation()} onKeyDown={(event) => event.stopPropagation()}>
      <Button variant="secondary" size="sm" disabled={busy} onClick={onClick}>
        {status === 'ACTIVE' ? 'Deactivate' : 'Activate'}
      </Button>
    </div>
  );
}

type StatusChange = ReturnType<typeof useStatusChange>;

/** "Deactivate" or "Activate" on the rows that may change. */
function statusColumn<Row extends { id: string; status: RecordStatus }>(
  change: StatusChange,
  offered: (row: Row) => boolean,
): Column<Row> {
  return {
    key: 'actions',
    header: <span className="sr-only">Actions</span>,
    align: 'right',
    render: (row) =>
      offered(row) ? <StatusButton status={row.status} busy={change.saving} onClick={() => void change.run(row)} /> : null,
  };
}

interface ListCardProps<Row> {
  title: string;
  newLabel: string;
  canAdd: boolean;
  onNew: () => void;
  searchPlaceholder: string;
  list: ListState<Row>;
  columns: Column<Row>[];
  onRowClick: (row: Row) => void;
}

function ListCard<Row extends { id: string }>({ title, newLabel, canAdd, onNew, searchPlaceholder, list, columns, onRowClick }: ListCardProps<Row>) {
  return (
    <Card
      title={title}
      actions={
        canAdd ? (
          <Button size="sm" onClick={onNew}>
            <Plus aria-hidden="true" className="size-4" />
            {newLabel}
          </Button>
        ) : undefined
      }
    >
      <SearchBar value={list.search} onChange={list.setSearch} placeholder={searchPlaceholder} />
      <DataTable
        columns={columns}
        data={list.query.data}
        rowKey={(row) => row.id}
        isLoading={list.query.isPending}
        error={list.query.error}
        onRetry={() => void list.query.refetch()}
        sort={list.sort}
        onSort={list.setSort}
        onPage={list.setPage}
        onRowClick={onRowClick}
      />
    </Card>
  );
}

/** Branches with their GSTIN and numbering, and the warehouses stock is held in. */
export function BranchesPage() {
  const { can } = useAuth();
  const manageBranches = can('BRANCH_MANAGE');
  const manageWarehouses = can('WAREHOUSE_MANAGE');
  const branches = useList<Branch>(BRANCHES_PATH, { field: 'code', dir: 'asc' });
  const warehouses = useList<Warehouse>(WAREHOUSES_PATH, { field: 'code', dir: 'asc' });
  const branchDialog = useRecordDialog<Branch>();
  const warehouseDialog = useRecordDialog<Warehouse>();
  const branchStatus = useStatusChange(BRANCHES_PATH);
  const warehouseStatus = useStatusChange(WAREHOUSES_PATH);
  const listedBranches = branches.query.data?.items ?? [];
  const branchName = (id: string) => listedBranches.find((branch) => branch.id === id)?.name ?? '';

  const branchColumns: Column<Branch>[] = [
    { key: 'code', header: 'Code', sortable: true, render: (row) => <span className="font-semibold">{row.code}</span> },
    {
      key: 'name',
      header: 'Name',
      sortable: true,
      render: (row) => (
        <span className="inline-flex flex-wrap items-center gap-2">
          {row.name}
          {row.isHeadOffice && <Badge tone="blue">Head office</Badge>}
        </span>
      ),
    },
    { key: 'gstin', header: 'GSTIN', render: (row) => row.gstin ?? EMPTY_MARK },
    { key: 'city', header: 'City', sortable: true, render: (row) => [row.city, row.state].filter(Boolean).join(', ') },
    { key: 'status', header: 'Status', sortable: true, render: (row) => <StatusBadge status={row.status} /> },
    statusColumn(branchStatus, (row) => manageBranches && !row.isHeadOffice),
  ];
  const warehouseColumns: Column<Warehouse>[] = [
    { key: 'code', header: 'Code', sortable: true, render: (row) => row.code },
    {
      key: 'name',
      header: 'Name',
      sortable: true,
      render: (row) => (
        <span className="inline-flex flex-wrap items-center gap-2">
          {row.name}
          {row.isDefault && <Badge tone="blue">Default</Badge>}
        </span>
      ),
    },
    { key: 'branch', header: 'Branch', render: (row) => branchName(row.branchId) },
    { key: 'city', header: 'City', render: (row) => row.city ?? EMPTY_MARK },
    { key: 'status', header: 'Status', sortable: true, render: (row) => <StatusBadge status={row.status} /> },
    statusColumn(warehouseStatus, (row) => manageWarehouses && !row.isDefault),
  ];

  return (
    <>
      <PageHeader
        title="Branches & warehouses"
        description="Branches carry their own GSTIN and document numbering; stock is held per warehouse."
      />
      <div className="grid gap-4">
        <ListCard
          title="Branches"
          newLabel="New branch"
          canAdd={manageBranches}
          onNew={branchDialog.openNew}
          searchPlaceholder="Search branches"
          list={branches}
          columns={branchColumns}
          onRowClick={branchDialog.openRecord}
        />
        <ListCard
          title="Warehouses"
          newLabel="New warehouse"
          canAdd={manageWarehouses}
          onNew={warehouseDialog.openNew}
          searchPlaceholder="Search warehouses"
          list={warehouses}
          columns={warehouseColumns}
          onRowClick={warehouseDialog.openRecord}
        />
      </div>
      {branchDialog.record !== undefined && (
        <BranchDialog key={branchDialog.record?.id ?? 'new'} branch={branchDialog.record} onClose={branchDialog.close} />
      )}
      {warehouseDialog.record !== undefined && (
        <WarehouseDialog
          key={warehouseDialog.record?.id ?? 'new'}
          warehouse={warehouseDialog.record}
          onClose={warehouseDialog.close}
        />
      )}
    </>
  );
}
