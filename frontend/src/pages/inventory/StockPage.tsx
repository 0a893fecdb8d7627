import { useState } from 'react';
import { formatDate, formatQuantity } from '../../core/format';
import { difference } from '../../core/money';
import { Badge, Checkbox, ListPage, useList, WarehouseSelect, type Column } from '../../core/ui';
import { STOCK_LIST_PATH, useReconciliation } from './api';
import { ProductStockDialog } from './ProductStockDialog';
import type { StockRow } from './types';

/** A product is low when what is available is at or below its reorder level (none counts as 0). */
export const isLow = (row: Pick<StockRow, 'available' | 'reorderLevel'>) => difference(row.available, row.reorderLevel ?? 0) <= 0n;

const COLUMNS: Column<StockRow>[] = [
  { key: 'code', header: 'Code', sortable: true, render: (row) => row.code },
  {
    key: 'name',
    header: 'Product',
    sortable: true,
    render: (row) => <span className="font-semibold">{row.strength ? `${row.name} ${row.strength}` : row.name}</span>,
  },
  { key: 'onHand', header: 'On hand', sortable: true, align: 'right', render: (row) => `${formatQuantity(row.onHand)} ${row.baseUnit}` },
  { key: 'reserved', header: 'Reserved', align: 'right', render: (row) => formatQuantity(row.reserved) },
  {
    key: 'available',
    header: 'Available',
    sortable: true,
    align: 'right',
    render: (row) => <span className={isLow(row) ? 'font-bold text-red-700' : undefined}>{formatQuantity(row.available)}</span>,
  },
  { key: 'reorderLevel', header: 'Reorder level', align: 'right', render: (row) => formatQuantity(row.reorderLevel) },
  { key: 'nearestExpiry', header: 'Nearest expiry', align: 'right', render: (row) => formatDate(row.nearestExpiry) },
];

function ReconciliationTag() {
  const reconciliation = useReconciliation();
  if (reconciliation.data === undefined) return null;
  if (reconciliation.data.reconciled) return <Badge tone="green">Ledger reconciled</Badge>;
  return <Badge tone="red">{`${reconciliation.data.mismatches.length} ledger mismatches`}</Badge>;
}

/** Stock by product, with each product's batches a click away. */
export function StockPage() {
  const [warehouseId, setWarehouseId] = useState('');
  const [lowStock, setLowStock] = useState(false);
  const [inStockOnly, setInStockOnly] = useState(false);
  const [open, setOpen] = useState<StockRow | null>(null);
  const list = useList<StockRow>(STOCK_LIST_PATH, { field: 'name', dir: 'asc' }, {
    warehouseId,
    lowStock: lowStock ? 'true' : undefined,
    inStockOnly: inStockOnly ? 'true' : undefined,
  });
  // Every filter change starts again at the first page.
  const filtered = <Value,>(set: (value: Value) => void) => (value: Value) => {
    set(value);
    list.setPage(0);
  };

  return (
    <ListPage
      title="Stock"
      description="Quantities are in each product's base unit. Available = on hand − reserved."
      list={list}
      columns={COLUMNS}
      rowKey={(row) => row.productId}
      searchPlaceholder="Search product name, code or generic"
      actions={<ReconciliationTag />}
      filters={
        <div className="flex flex-wrap items-center gap-4">
          <WarehouseSelect label="" allowAll value={warehouseId} onChange={filtered(setWarehouseId)} className="w-56" />
          <Checkbox label="At or below reorder level" checked={lowStock} onChange={(event) => filtered(setLowStock)(event.target.checked)} />
          <Checkbox label="In stock only" checked={inStockOnly} onChange={(event) => filtered(setInStockOnly)(event.target.checked)} />
        </div>
      }
      onRowClick={setOpen}
      emptyTitle="No products match"
    >
      {open !== null && <ProductStockDialog product={open} onClose={() => setOpen(null)} />}
    </ListPage>
  );
}
