import { useState } from 'react';
import { codeText, formatDateTime, formatMoney, formatQuantity } from '../../core/format';
import { exactUnits } from '../../core/money';
import { Input, ListPage, Select, useList, WarehouseSelect, type Column } from '../../core/ui';
import { MOVEMENTS_PATH } from './api';
import { MOVEMENT_TYPES, type Movement } from './types';

/** A signed quantity: "+12" in green, "-12" in red, 0 plain. */
export function SignedQuantity({ value }: { value: Movement['quantity'] }) {
  const units = exactUnits(value) ?? 0n;
  const tone = units > 0n ? 'text-green-700' : units < 0n ? 'text-red-700' : undefined;
  return <span className={tone}>{`${units > 0n ? '+' : ''}${formatQuantity(value)}`}</span>;
}

const COLUMNS: Column<Movement>[] = [
  { key: 'createdAt', header: 'When', render: (row) => formatDateTime(row.createdAt) },
  { key: 'type', header: 'Type', render: (row) => codeText(row.movementType) },
  { key: 'reference', header: 'Reference', render: (row) => row.referenceNo ?? '—' },
  { key: 'product', header: 'Product', render: (row) => row.productName },
  { key: 'batch', header: 'Batch', render: (row) => row.batchNo },
  { key: 'warehouse', header: 'Warehouse', render: (row) => row.warehouse },
  { key: 'quantity', header: 'Qty', align: 'right', render: (row) => <SignedQuantity value={row.quantity} /> },
  { key: 'unitCost', header: 'Unit cost', align: 'right', render: (row) => formatMoney(row.unitCost) },
];

/** Every stock movement, newest first, as the service keeps them. */
export function MovementsPage() {
  const [warehouseId, setWarehouseId] = useState('');
  const [type, setType] = useState('');
  const [from, setFrom] = useState('');
  const [to, setTo] = useState('');
  const list = useList<Movement>(MOVEMENTS_PATH, { field: 'createdAt', dir: 'desc' }, { warehouseId, type, from, to });
  const filtered = (set: (value: string) => void) => (value: string) => {
    set(value);
    list.setPage(0);
  };

  return (
    <ListPage
      title="Stock ledger"
      description="Every change to stock, newest first. Entries are permanent and cannot be edited."
      list={{ query: list.query, setPage: list.setPage }}
      columns={COLUMNS}
      rowKey={(row) => row.id}
      filters={
        <div className="flex flex-wrap items-end gap-3">
          <WarehouseSelect allowAll value={warehouseId} onChange={filtered(setWarehouseId)} className="w-56" />
          <Select label="Type" value={type} onChange={(event) => filtered(setType)(event.target.value)} className="w-56">
            <option value="">All</option>
            {MOVEMENT_TYPES.map((code) => (
              <option key={code} value={code}>
                {codeText(code)}
              </option>
            ))}
          </Select>
          <Input label="From" type="date" value={from} onChange={(event) => filtered(setFrom)(event.target.value)} />
          <Input label="To" type="date" value={to} onChange={(event) => filtered(setTo)(event.target.value)} />
        </div>
      }
      emptyTitle="No stock movements"
    />
  );
}
