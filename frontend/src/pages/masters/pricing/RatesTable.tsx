import { Trash2 } from 'lucide-react';
import { formatDate, formatMoney } from '../../../core/format';
import { Button, DataTable, EmptyState, type Column } from '../../../core/ui';
import { plainNumber } from './numbers';
import type { ProductRate } from './types';

export const NO_RATES_TEXT = 'No product rates yet';

export interface RatesTableProps {
  rows: ProductRate[];
  canEdit: boolean;
  onRemove: (id: string) => void;
}

/** Product rates of a price list, or a customer's special prices. */
export function RatesTable({ rows, canEdit, onRemove }: RatesTableProps) {
  if (rows.length === 0) return <EmptyState title={NO_RATES_TEXT} />;
  const columns: Column<ProductRate>[] = [
    {
      key: 'product',
      header: 'Product',
      render: (row) => (
        <div>
          <div>{row.productName}</div>
          <div className="text-xs text-slate-500">{row.productCode}</div>
        </div>
      ),
    },
    { key: 'rate', header: 'Rate', align: 'right', render: (row) => formatMoney(row.rate) },
    { key: 'discountPct', header: 'Disc %', align: 'right', render: (row) => plainNumber(row.discountPct) },
    { key: 'from', header: 'From', render: (row) => formatDate(row.effectiveFrom) },
    { key: 'to', header: 'To', render: (row) => (row.effectiveTo === null ? 'Open' : formatDate(row.effectiveTo)) },
  ];
  if (canEdit) {
    columns.push({
      key: 'remove',
      header: <span className="sr-only">Remove</span>,
      align: 'right',
      render: (row) => (
        <Button variant="ghost" size="sm" aria-label="Remove rate" title="Remove rate" onClick={() => onRemove(row.id)}>
          <Trash2 aria-hidden="true" className="size-4" />
        </Button>
      ),
    });
  }
  return <DataTable columns={columns} data={rows} rowKey={(row) => row.id} />;
}
