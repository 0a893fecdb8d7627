import { Trash2 } from 'lucide-react';
import { Button, PackSelect, cx } from '../../../core/ui';
import { mfgDateOf, mfgMonth, type InvoiceLineInput } from './invoiceRequest';

export interface LineEditorProps {
  lines: InvoiceLineInput[];
  onChange: (index: number, change: Partial<InvoiceLineInput>) => void;
  onRemove: (index: number) => void;
}

const CELL_INPUT =
  'h-9 rounded-lg border border-slate-300 bg-white px-2 text-sm text-ink placeholder:text-slate-400 ' +
  'focus:border-brand-500 focus:ring-2 focus:ring-brand-200 focus:outline-none';

interface CellProps {
  label: string;
  value: string;
  onChange: (value: string) => void;
  className?: string;
}

function DecimalCell({ label, value, onChange, className }: CellProps) {
  return (
    <input
      aria-label={label}
      inputMode="decimal"
      autoComplete="off"
      value={value}
      onChange={(event) => onChange(event.target.value)}
      className={cx(CELL_INPUT, 'text-right tabular-nums', className ?? 'w-20')}
    />
  );
}

const HEADERS: ReadonlyArray<[string, string]> = [
  ['Product', ''],
  ['Pack', ''],
  ['Batch', ''],
  ['Mfg', ''],
  ['Expiry', ''],
  ['MRP', 'text-right'],
  ['Qty', 'text-right'],
  ['Free', 'text-right'],
  ['Rate', 'text-right'],
  ['Disc %', 'text-right'],
];

/** The supplier bill's lines as typed; the service prices them when the draft is saved. */
export function LineEditor({ lines, onChange, onRemove }: LineEditorProps) {
  return (
    <div className="relative overflow-x-auto">
      <table className="w-full text-sm">
        <thead>
          <tr className="border-b border-slate-200 text-left text-xs font-medium text-slate-500">
            {HEADERS.map(([header, align]) => (
              <th key={header} className={cx('px-1 py-2', align)}>
                {header}
              </th>
            ))}
            <th className="px-1 py-2">
              <span className="sr-only">Remove</span>
            </th>
          </tr>
        </thead>
        <tbody>
          {lines.map((line, index) => {
            const row = index + 1;
            const change = (next: Partial<InvoiceLineInput>) => onChange(index, next);
            return (
              <tr key={index} className="border-b border-slate-100 align-middle last:border-0">
                <td className="min-w-32 px-1 py-2 font-medium text-ink">{line.productName}</td>
                <td className="px-1 py-2">
                  <PackSelect
                    row={row}
                    packings={line.packings}
                    value={line.packingId}
                    onChange={(packingId) => change({ packingId })}
                    className={cx(CELL_INPUT, 'w-full min-w-28')}
                  />
                </td>
                <td className="px-1 py-2">
                  {/* Shown in capitals as printed on the strip; sent as typed. */}
                  <input
                    aria-label={`Batch, row ${row}`}
                    autoComplete="off"
                    value={line.batchNo}
                    onChange={(event) => change({ batchNo: event.target.value })}
                    className={cx(CELL_INPUT, 'w-full min-w-24 uppercase')}
                  />
                </td>
                <td className="px-1 py-2">
                  <input
                    aria-label={`Mfg, row ${row}`}
                    type="month"
                    placeholder="YYYY-MM"
                    value={mfgMonth(line.mfgDate)}
                    onChange={(event) => change({ mfgDate: mfgDateOf(event.target.value) })}
                    className={cx(CELL_INPUT, 'w-full min-w-36')}
                  />
                </td>
                <td className="px-1 py-2">
                  <input
                    aria-label={`Expiry, row ${row}`}
                    type="date"
                    value={line.expiryDate}
                    onChange={(event) => change({ expiryDate: event.target.value })}
                    className={cx(CELL_INPUT, 'w-full min-w-36')}
                  />
                </td>
                <td className="px-1 py-2">
                  <DecimalCell label={`MRP, row ${row}`} value={line.mrp} onChange={(mrp) => change({ mrp })} />
                </td>
                <td className="px-1 py-2">
                  <DecimalCell label={`Qty, row ${row}`} value={line.quantity} onChange={(quantity) => change({ quantity })} />
                </td>
                <td className="px-1 py-2">
                  <DecimalCell
                    label={`Free, row ${row}`}
                    value={line.freeQuantity}
                    onChange={(freeQuantity) => change({ freeQuantity })}
                  />
                </td>
                <td className="px-1 py-2">
                  <DecimalCell label={`Rate, row ${row}`} value={line.rate} onChange={(rate) => change({ rate })} />
                </td>
                <td className="px-1 py-2">
                  <DecimalCell
                    label={`Disc %, row ${row}`}
                    value={line.discountPct}
                    onChange={(discountPct) => change({ discountPct })}
                    className="w-16"
                  />
                </td>
                <td className="px-1 py-2 text-right">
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
  );
}
