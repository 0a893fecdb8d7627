import { formatDate, formatQuantity } from '../../core/format';
import { Button } from '../../core/ui';
import type { DocumentLine } from './documentLines';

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
    <div className="overflow-x-auto rounded-lg border border-slate-200">
      <table className="w-full text-sm">
        <thead className="bg-slate-50 text-left text-xs text-slate-600">
          <tr>
            <th className="px-3 py-2">Product</th>
            <th className="px-3 py-2">Batch</th>
            <th className="px-3 py-2">Expiry</th>
            <th className="px-3 py-2 text-right">Available</th>
            <th className="px-3 py-2">{quantityHeader}</th>
            <th className="px-3 py-2">
              <span className="sr-only">Remove</span>
            </th>
          </tr>
        </thead>
        <tbody>
          {lines.map((line, index) => (
            <tr key={line.batchId} className="border-t border-slate-100">
              <td className="px-3 py-2">{line.productName}</td>
              <td className="px-3 py-2">{line.batchNo}</td>
              <td className="px-3 py-2">{formatDate(line.expiryDate)}</td>
              <td className="px-3 py-2 text-right tabular-nums">{formatQuantity(line.available)}</td>
              <td className="px-3 py-2">
                <input
                  aria-label={`Quantity for ${line.batchNo}`}
                  inputMode="decimal"
                  className="h-9 w-28 rounded-lg border border-slate-300 px-2 text-right tabular-nums"
                  value={line.quantity}
                  onChange={(event) => onQuantity(index, event.target.value)}
                />
              </td>
              <td className="px-3 py-2 text-right">
                <Button variant="ghost" size="sm" onClick={() => onRemove(index)}>
                  Remove line
                </Button>
              </td>
            </tr>
          ))}
        </tbody>
      </table>
    </div>
  );
}
