import { Plus } from 'lucide-react';
import { useState } from 'react';
import { useAuth } from '../../../core/auth';
import { Button, Card, DataTable, PageHeader, StatusBadge, type Column } from '../../../core/ui';
import { signedAdjustment } from './numbers';
import { PriceListDialog } from './PriceListDialog';
import { PriceListOverrides } from './PriceListOverrides';
import { usePriceLists } from './api';
import type { PriceList } from './types';

/** Named price lists that customers are assigned to, and each list's per-product overrides. */
export function PriceListsPage() {
  const { can } = useAuth();
  const manage = can('PRICING_MANAGE');
  const lists = usePriceLists();
  const [selectedId, setSelectedId] = useState<string | null>(null);
  // undefined: no dialog; null: a new list.
  const [editing, setEditing] = useState<PriceList | null | undefined>(undefined);
  // The card follows the reloaded copy, so its sentence shows the list as saved.
  const selected = lists.data?.find((list) => list.id === selectedId);

  const columns: Column<PriceList>[] = [
    { key: 'code', header: 'Code', render: (row) => <span className="font-semibold">{row.code}</span> },
    { key: 'name', header: 'Name', render: (row) => row.name },
    { key: 'basis', header: 'Basis', render: (row) => `${row.basis} ${signedAdjustment(row.adjustmentPct)}%` },
    { key: 'itemCount', header: 'Overrides', align: 'right', render: (row) => row.itemCount },
    { key: 'status', header: 'Status', render: (row) => <StatusBadge status={row.active ? 'ACTIVE' : 'INACTIVE'} /> },
    {
      key: 'edit',
      header: <span className="sr-only">Edit</span>,
      align: 'right',
      render: (row) =>
        manage ? (
          <Button
            variant="ghost"
            size="sm"
            onClick={(event) => {
              // Editing a list does not change which list's overrides are shown.
              event.stopPropagation();
              setEditing(row);
            }}
          >
            Edit
          </Button>
        ) : null,
    },
  ];

  return (
    <>
      <PageHeader
        title="Price lists"
        description="Assign a price list to customers. Rate order: customer price → price-list override → price-list basis → product price."
        actions={
          manage ? (
            <Button onClick={() => setEditing(null)}>
              <Plus aria-hidden="true" className="size-4" />
              New price list
            </Button>
          ) : undefined
        }
      />
      <div className="flex flex-col gap-4">
        <Card>
          <DataTable
            columns={columns}
            data={lists.data}
            rowKey={(row) => row.id}
            isLoading={lists.isPending}
            error={lists.error}
            onRetry={() => void lists.refetch()}
            onRowClick={(row) => setSelectedId(row.id)}
            emptyTitle="No price lists yet"
          />
        </Card>
        {selected !== undefined && <PriceListOverrides key={selected.id} list={selected} manage={manage} />}
      </div>
      {editing !== undefined && (
        <PriceListDialog key={editing?.id ?? 'new'} list={editing} onClose={() => setEditing(undefined)} />
      )}
    </>
  );
}
