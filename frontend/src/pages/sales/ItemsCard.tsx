import { Trash2 } from 'lucide-react';
import type { Ref } from 'react';
import { Button, Card, PackSelect, ProductPicker, cx, type ProductPick } from '../../core/ui';
import { BatchOverride } from './BatchOverride';
import { EDITOR_KEYS_HELP } from './editorKeys';
import type { EditorLine } from './salesRequest';

export const ADD_PRODUCT_LABEL = 'Add product (name, code or barcode)';
export const NO_LINES_TEXT = 'Search or scan a product to start the bill.';
export const LINES_HELP =
  'Quantity, free and rate are per selected pack. Leave rate, discount, free and batch blank to use the customer price, schemes and FEFO batches.';
export const PRICE_OVERRIDE_HELP =
  ' Raising a discount or free quantity above the default needs the price-override permission.';

export interface ItemsCardProps {
  lines: EditorLine[];
  retail: boolean;
  warehouseId: string;
  canChooseBatch: boolean;
  canOverridePrice: boolean;
  onLineChange: (index: number, change: Partial<EditorLine>) => void;
  onRemove: (index: number) => void;
  onAdd: (product: ProductPick) => void;
  /** The product search box, for Alt+N. */
  searchRef?: Ref<HTMLInputElement> | undefined;
}

const CELL_INPUT =
  'h-9 w-full rounded-lg border border-slate-300 bg-white px-2 text-sm text-ink placeholder:text-slate-400 ' +
  'focus:border-brand-500 focus:ring-2 focus:ring-brand-200 focus:outline-none ' +
  'disabled:cursor-not-allowed disabled:bg-slate-50';

function CellInput({
  label,
  value,
  onChange,
  placeholder,
  disabled,
}: {
  label: string;
  value: string;
  onChange: (value: string) => void;
  placeholder?: string;
  disabled?: boolean;
}) {
  return (
    <input
      aria-label={label}
      inputMode="decimal"
      autoComplete="off"
      value={value}
      placeholder={placeholder}
      disabled={disabled}
      onChange={(event) => onChange(event.target.value)}
      className={cx(CELL_INPUT, 'min-w-16 text-right tabular-nums')}
    />
  );
}

/** The lines as the user asked for them; the priced lines are in the bill below. */
export function ItemsCard(props: ItemsCardProps) {
  const { lines, retail, warehouseId, canChooseBatch, canOverridePrice, onLineChange, onRemove, onAdd, searchRef } = props;
  return (
    <Card title="Items">
      {lines.length === 0 ? (
        <p className="py-4 text-center text-sm text-slate-500">{NO_LINES_TEXT}</p>
      ) : (
        <div className="overflow-x-auto">
          <table className="w-full text-sm">
            <thead>
              <tr className="border-b border-slate-200 text-left text-xs font-medium text-slate-500">
                <th className="px-2 py-2">Product</th>
                <th className="px-2 py-2">Pack</th>
                <th className="px-2 py-2 text-right">Qty</th>
                {!retail && <th className="px-2 py-2 text-right">Free</th>}
                {canChooseBatch && <th className="px-2 py-2">Batch</th>}
                <th className="px-2 py-2 text-right">Rate</th>
                <th className="px-2 py-2 text-right">Disc %</th>
                <th className="px-2 py-2">
                  <span className="sr-only">Remove</span>
                </th>
              </tr>
            </thead>
            <tbody>
              {lines.map((line, index) => {
                const row = index + 1;
                const change = (next: Partial<EditorLine>) => onLineChange(index, next);
                return (
                  <tr key={line.key} className="border-b border-slate-100 last:border-0">
                    <td className="px-2 py-2 font-medium text-ink">{line.productName}</td>
                    <td className="px-2 py-2">
                      <PackSelect
                        row={row}
                        packings={line.packings}
                        value={line.packingId}
                        // Batches are counted per pack choice; a new pack starts from FEFO again.
                        onChange={(packingId) => change({ packingId, batchId: '' })}
                        className={cx(CELL_INPUT, 'min-w-28')}
                      />
                    </td>
                    <td className="px-2 py-2">
                      <CellInput label={`Qty, row ${row}`} value={line.quantity} onChange={(quantity) => change({ quantity })} />
                    </td>
                    {!retail && (
                      <td className="px-2 py-2">
                        <CellInput
                          label={`Free, row ${row}`}
                          placeholder="auto"
                          value={line.freeQuantity}
                          onChange={(freeQuantity) => change({ freeQuantity })}
                        />
                      </td>
                    )}
                    {canChooseBatch && (
                      <td className="px-2 py-2">
                        <BatchOverride
                          label={`Batch, row ${row}`}
                          productId={line.productId}
                          warehouseId={warehouseId}
                          batchId={line.batchId}
                          onChange={(batchId) => change({ batchId })}
                        />
                      </td>
                    )}
                    <td className="px-2 py-2">
                      <CellInput
                        label={`Rate, row ${row}`}
                        placeholder={retail ? 'MRP' : 'auto'}
                        disabled={retail}
                        value={line.rate}
                        onChange={(rate) => change({ rate })}
                      />
                    </td>
                    <td className="px-2 py-2">
                      <CellInput
                        label={`Disc %, row ${row}`}
                        placeholder="auto"
                        value={line.discountPct}
                        onChange={(discountPct) => change({ discountPct })}
                      />
                    </td>
                    <td className="px-2 py-2 text-right">
                      <Button variant="ghost" size="sm" aria-label="Remove line" title="Remove line" onClick={() => onRemove(index)}>
                        <Trash2 aria-hidden="true" className="size-4" />
                      </Button>
                    </td>
                  </tr>
                );
              })}
            </tbody>
          </table>
        </div>
      )}
      <div className="mt-4 flex flex-col gap-2">
        <ProductPicker
          label={ADD_PRODUCT_LABEL}
          value={null}
          warehouseId={warehouseId}
          inputRef={searchRef}
          onChange={(product) => product !== null && onAdd(product)}
        />
        <p className="text-xs text-slate-500">{EDITOR_KEYS_HELP}</p>
        <p className="text-xs text-slate-500">
          {LINES_HELP}
          {!canOverridePrice && PRICE_OVERRIDE_HELP}
        </p>
      </div>
    </Card>
  );
}
