import { useQuery } from '@tanstack/react-query';
import { formatDate, formatQuantity } from '../../core/format';
import { cx } from '../../core/ui';
import { batchStockQuery, type BatchStockRow } from '../../core/pickers';

export const FEFO_LABEL = 'FEFO (auto)';

export interface BatchOverrideProps {
  productId: string;
  warehouseId: string;
  /** Empty: the service picks batches first-expiry-first. */
  batchId: string;
  onChange: (batchId: string) => void;
  /** Accessible name of the select, e.g. "Batch, row 2". */
  label: string;
  className?: string | undefined;
}

const sellable = (row: BatchStockRow) => row.status === 'ACTIVE' && Number(row.available) > 0;

/** Lets a user with batch rights name the batch to issue instead of the service's FEFO choice. */
export function BatchOverride({ productId, warehouseId, batchId, onChange, label, className }: BatchOverrideProps) {
  const stock = useQuery(batchStockQuery(productId, warehouseId));
  const rows = (stock.data ?? []).filter(sellable);
  return (
    <select
      aria-label={label}
      value={batchId}
      onChange={(event) => onChange(event.target.value)}
      aria-busy={stock.isFetching || undefined}
      className={cx(
        'h-9 w-full min-w-36 rounded-lg border border-slate-300 bg-white px-2 text-sm text-ink',
        'focus:border-brand-500 focus:ring-2 focus:ring-brand-200 focus:outline-none',
        className,
      )}
    >
      <option value="">{FEFO_LABEL}</option>
      {rows.map((row) => (
        <option key={row.batchId} value={row.batchId}>
          {`${row.batchNo} · ${formatDate(row.expiryDate)} · ${formatQuantity(row.available)}`}
        </option>
      ))}
    </select>
  );
}
