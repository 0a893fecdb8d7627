import { Trash2 } from 'lucide-react';
import { memo } from 'react';
import type { ApiError } from '../../../core/api';
import { formatPaise } from '../../../core/money';
import { amountProblem } from '../../../core/validate';
import { Button, Card, PackSelect, cx } from '../../../core/ui';
import { BatchOverride } from '../BatchOverride';
import type { EditorLine } from '../salesRequest';
import type { InvoiceLine } from '../types';
import { lineAmount, targetLine } from './lineOperations';

export const EMPTY_BILL_TEXT = 'Scan a product to start the bill.';
const PRICING_MARK = '…';

export interface LinesCardProps {
  lines: EditorLine[];
  selected: number;
  /** The priced lines on screen; undefined while no answer exists. */
  priced: readonly InvoiceLine[] | undefined;
  previewError: ApiError | null;
  warehouseId: string;
  canChooseBatch: boolean;
  onSelect: (index: number) => void;
  onChange: (index: number, change: Partial<EditorLine>) => void;
  onRemove: (index: number) => void;
  /** The service's messages from the last refused post, by request field. */
  fieldErrors: Readonly<Record<string, string>>;
}

export const FIX_QUANTITIES_TEXT = 'Correct the marked quantities to see the total.';
// The header fields the payment panel shows the service's messages beside.
const PANEL_FIELDS = new Set(['customerId', 'customerName', 'customerPhone']);
const QUANTITY_FIELD = /^items\[\d+\]\.quantity$/;

const quantityProblem = (line: EditorLine) => amountProblem(line.quantity, { scale: 3 });

/** Why the bill cannot be totalled as it stands; null when every quantity can be priced. */
export const linesProblem = (lines: readonly EditorLine[]): string | null =>
  lines.some((line) => quantityProblem(line) !== null) ? FIX_QUANTITIES_TEXT : null;

// Messages for fields this screen has no place for, shown under the lines.
const unplaced = (fieldErrors: Readonly<Record<string, string>>) =>
  Object.entries(fieldErrors)
    .filter(([field]) => !PANEL_FIELDS.has(field) && !QUANTITY_FIELD.test(field))
    .map(([, message]) => message);

const CELL =
  'h-9 w-full rounded-lg border border-slate-300 bg-white px-2 text-sm text-ink ' +
  'focus:border-brand-500 focus:ring-2 focus:ring-brand-200 focus:outline-none';

function amountText(priced: readonly InvoiceLine[] | undefined, line: EditorLine): string {
  if (priced === undefined) return PRICING_MARK;
  const amount = lineAmount(priced, line);
  return amount === null ? PRICING_MARK : formatPaise(amount);
}

interface LineRowProps {
  line: EditorLine;
  index: number;
  selected: boolean;
  /** The priced amount as shown, or the pricing mark. */
  amount: string;
  qtyError: string | undefined;
  warehouseId: string;
  canChooseBatch: boolean;
  onSelect: (index: number) => void;
  onChange: (index: number, change: Partial<EditorLine>) => void;
  onRemove: (index: number) => void;
}

/**
 * One line of the bill. Memoised on plain props and the page's stable handlers: a scan renders
 * the line it added or raised (and the one that lost the selection), not the whole bill.
 */
const LineRow = memo(function LineRow(props: LineRowProps) {
  const { line, index, selected, amount, qtyError, warehouseId, canChooseBatch, onSelect, onChange, onRemove } = props;
  const row = index + 1;
  const qtyMessageId = `qty-error-${row}`;
  return (
    <tr
      aria-selected={selected}
      onClick={() => onSelect(index)}
      className={cx('cursor-pointer border-b border-slate-100 last:border-0', selected && 'bg-brand-50')}
    >
      <td className="px-2 py-2 text-slate-500 tabular-nums">{row}</td>
      <td className="px-2 py-2 font-medium text-ink">{line.productName}</td>
      <td className="px-2 py-2">
        <PackSelect
          row={row}
          packings={line.packings}
          value={line.packingId}
          // Batches are counted per pack; a new pack goes back to FEFO.
          onChange={(packingId) => onChange(index, { packingId, batchId: '' })}
          className={cx(CELL, 'min-w-28')}
        />
      </td>
      <td className="px-2 py-2">
        <input
          aria-label={`Qty, row ${row}`}
          inputMode="decimal"
          autoComplete="off"
          value={line.quantity}
          aria-invalid={qtyError !== undefined || undefined}
          aria-describedby={qtyError !== undefined ? qtyMessageId : undefined}
          onChange={(event) => onChange(index, { quantity: event.target.value })}
          className={cx(CELL, 'w-20 text-right tabular-nums', qtyError !== undefined && 'border-red-500')}
        />
        {qtyError !== undefined && (
          <p id={qtyMessageId} role="alert" className="mt-1 text-xs text-red-600">
            {qtyError}
          </p>
        )}
      </td>
      {canChooseBatch && (
        <td className="px-2 py-2">
          <BatchOverride
            label={`Batch, row ${row}`}
            productId={line.productId}
            warehouseId={warehouseId}
            batchId={line.batchId}
            onChange={(batchId) => onChange(index, { batchId })}
          />
        </td>
      )}
      <td className="px-2 py-2 text-right font-medium tabular-nums">{amount}</td>
      <td className="px-2 py-2 text-right">
        <Button
          variant="ghost"
          size="sm"
          aria-label={`Remove line ${row}`}
          title="Remove line"
          onClick={(event) => {
            event.stopPropagation();
            onRemove(index);
          }}
        >
          <Trash2 aria-hidden="true" className="size-4" />
        </Button>
      </td>
    </tr>
  );
});

/**
 * The bill's lines: pack and quantity per line, and what the service priced each at. The
 * handlers must keep their identity from render to render, or every row renders again.
 */
export function LinesCard(props: LinesCardProps) {
  const { lines, selected, priced, previewError, warehouseId, canChooseBatch, onSelect, onChange, onRemove, fieldErrors } = props;
  const otherErrors = unplaced(fieldErrors);
  const target = targetLine(selected, lines.length);
  return (
    <Card title="Bill">
      {lines.length === 0 ? (
        <p className="py-8 text-center text-sm text-slate-500">{EMPTY_BILL_TEXT}</p>
      ) : (
        <div className="overflow-x-auto">
          <table className="w-full text-sm">
            <thead>
              <tr className="border-b border-slate-200 text-left text-xs font-medium text-slate-500">
                <th className="px-2 py-2">#</th>
                <th className="px-2 py-2">Product</th>
                <th className="px-2 py-2">Pack</th>
                <th className="px-2 py-2 text-right">Qty</th>
                {canChooseBatch && <th className="px-2 py-2">Batch</th>}
                <th className="px-2 py-2 text-right">Amount</th>
                <th className="px-2 py-2">
                  <span className="sr-only">Remove</span>
                </th>
              </tr>
            </thead>
            <tbody>
              {lines.map((line, index) => (
                <LineRow
                  key={line.key}
                  line={line}
                  index={index}
                  selected={index === target}
                  amount={amountText(priced, line)}
                  qtyError={quantityProblem(line) ?? fieldErrors[`items[${index}].quantity`]}
                  warehouseId={warehouseId}
                  canChooseBatch={canChooseBatch}
                  onSelect={onSelect}
                  onChange={onChange}
                  onRemove={onRemove}
                />
              ))}
            </tbody>
          </table>
        </div>
      )}
      {otherErrors.length > 0 && (
        <ul role="alert" className="mt-3 rounded-lg border border-red-200 bg-red-50 px-3 py-2 text-sm text-red-700">
          {otherErrors.map((message) => (
            <li key={message}>{message}</li>
          ))}
        </ul>
      )}
      {previewError !== null && (
        <p role="alert" className="mt-3 rounded-lg border border-red-200 bg-red-50 px-3 py-2 text-sm text-red-700">
          {previewError.message}
        </p>
      )}
    </Card>
  );
}
