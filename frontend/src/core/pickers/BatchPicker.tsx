import { useQuery } from '@tanstack/react-query';
import { useState } from 'react';
import { formatDate, formatQuantity } from '../format/format';
import { ProductPicker, type ProductPick } from '../ui/ProductPicker';
import { batchStockQuery, type BatchStockRow } from './stock';

/** What a picked batch hands to a document line. */
export interface BatchPick {
  batchId: string;
  productName: string;
  batchNo: string;
  expiryDate: string | null;
  available: string | number;
}

export interface BatchPickerProps {
  warehouseId: string;
  onPick: (batch: BatchPick) => void;
  label?: string | undefined;
}

export const NO_WAREHOUSE_TEXT = 'Select a warehouse first.';
export const NO_BATCH_STOCK_TEXT = 'No stock of this product in the warehouse.';

const productName = (product: ProductPick) => (product.strength ? `${product.name} ${product.strength}` : product.name);

/**
 * Chooses a batch of one warehouse: a product first, then one of its batches there with what is
 * available. Held-back batches are offered too, marked by their status: the service decides
 * whether they may move.
 */
export function BatchPicker({ warehouseId, onPick, label = 'Add batch' }: BatchPickerProps) {
  const [product, setProduct] = useState<ProductPick | null>(null);
  const batches = useQuery({ ...batchStockQuery(product?.id ?? '', warehouseId), enabled: product !== null && warehouseId !== '' });

  if (warehouseId === '') return <p className="text-sm text-slate-500">{NO_WAREHOUSE_TEXT}</p>;

  const pick = (row: BatchStockRow) => {
    if (product === null) return;
    onPick({ batchId: row.batchId, productName: productName(product), batchNo: row.batchNo, expiryDate: row.expiryDate, available: row.available });
    setProduct(null);
  };

  return (
    <div className="flex flex-col gap-2">
      <ProductPicker label={label} value={product} onChange={setProduct} />
      {product !== null && batches.data !== undefined && batches.data.length === 0 && (
        <p className="text-sm text-slate-500">{NO_BATCH_STOCK_TEXT}</p>
      )}
      {product !== null && batches.data !== undefined && batches.data.length > 0 && (
        <ul className="flex flex-col divide-y divide-slate-100 rounded-lg border border-slate-200" aria-label="Batches">
          {batches.data.map((row) => (
            <li key={row.batchId}>
              <button
                type="button"
                className="flex w-full items-center justify-between gap-3 px-3 py-2 text-left text-sm hover:bg-brand-50 focus-visible:bg-brand-50"
                onClick={() => pick(row)}
              >
                <span>
                  {`${row.batchNo} · exp ${formatDate(row.expiryDate)}`}
                  {row.status !== 'ACTIVE' && <span className="ml-1 text-red-700">{`(${row.status})`}</span>}
                </span>
                <span className="tabular-nums text-slate-600">{`${formatQuantity(row.available)} available`}</span>
              </button>
            </li>
          ))}
        </ul>
      )}
    </div>
  );
}
