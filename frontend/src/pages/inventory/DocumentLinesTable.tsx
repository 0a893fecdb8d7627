import { formatDate, formatQuantity } from '../../core/format';
import { Button } from '../../core/ui';
import type { DocumentLine } from './documentLines';
import { CELL, FIGURE, LinesTable } from './LinesTable';

export interface DocumentLinesTableProps {
  lines: DocumentLine[];
  quantityHeader: string;
  onQuantity: (index: number, quantity: string) => void;
  onRemove: (index: number) => void;
}

/** The batches of a transfer or correction, each with the quantity typed for it; hidden while empty. */
export function DocumentLinesTable({ lines, quantityHeader, onQuantity, onRemove }: DocumentLinesTableProps) {
  if (lines.length === 0) return null;
  return (
    <LinesTable headers={[['Product'], ['Batch'], ['Expiry'], ['Available', true], [quantityHeader], [<span className="sr-only">Remove</span>]]}>
      {lines.map((line, index) => (
        <tr key={line.batchId} className="border-t border-slate-100">
          <td className={CELL}>{line.productName}</td>
          <td className={CELL}>{line.batchNo}</td>
          <td className={CELL}>{formatDate(line.expiryDate)}</td>
          <td className={FIGURE}>{formatQuantity(line.available)}</td>
          <td className={CELL}>
            <input
              aria-label={`Quantity for ${line.batchNo}`}
              inputMode="decimal"
              className="h-9 w-28 rounded-lg border border-slate-300 px-2 text-right tabular-nums"
              value={line.quantity}
              onChange={(event) => onQuantity(index, event.target.value)}
            />
          </td>
          <td className={`${CELL} text-right`}>
            <Button variant="ghost" size="sm" onClick={() => onRemove(index)}>
              Remove line
            </Button>
          </td>
        </tr>
      ))}
    </LinesTable>
  );
}
