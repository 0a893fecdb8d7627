import { useQuery } from '@tanstack/react-query';
import { formatDate, formatQuantity, today } from '../../core/format';
import { isAboveZero } from '../../core/money';
import { cx } from '../../core/ui';
import { batchStockQuery, expiryNote, isExpired, type BatchStockRow } from '../../core/pickers';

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

const sellable = (row: BatchStockRow) => row.status === 'ACTIVE' && isAboveZero(row.available);

/** "B12 · 31/01/2027 · 40 · expires in 23 days". */
export function batchLabel(row: BatchStockRow, on: string): string {
  const note = expiryNote(row.expiryDate, on);
  const parts = [row.batchNo, formatDate(row.expiryDate), formatQuantity(row.available)];
  return (note === null ? parts : [...parts, note]).join(' · ');
}

/** Lets a user with batch rights name the batch to issue instead of the service's FEFO choice. */
export function BatchOverride({ productId, warehouseId, batchId, onChange, label, className }: BatchOverrideProps) {
  const stock = useQuery(batchStockQuery(productId, warehouseId));
  const rows = (stock.data ?? []).filter(sellable);
  const on = today();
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
        // An expired batch is named, so the clerk sees why it is missing, but cannot be chosen.
        <option key={row.batchId} value={row.batchId} disabled={isExpired(row.expiryDate, on)}>
          {batchLabel(row, on)}
        </option>
      ))}
    </select>
  );
}
