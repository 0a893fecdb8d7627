import { useId, type KeyboardEvent, type Ref } from 'react';
import { formatMoney, nameWithStrength } from '../../../core/format';
import { Button, Card, Select, cx, type LookupWarehouse, type ProductPick } from '../../../core/ui';
import type { EditorHeader } from '../salesRequest';
import type { InvoiceType, WhatsappPreference } from '../types';
import type { ScanBox } from './useScanBox';

export const SCAN_PLACEHOLDER = 'Scan, or type a name / code and press Enter';

export const WORKSTATION_WHATSAPP: ReadonlyArray<{ value: WhatsappPreference; label: string }> = [
  { value: 'DEFAULT', label: 'WhatsApp: company default' },
  { value: 'AUTO', label: 'WhatsApp: send (customer agreed)' },
  { value: 'NEVER', label: 'WhatsApp: do not send' },
];

/** What the keys of an empty scan box do to the bill's lines. */
export interface LineKeys {
  count: number;
  move: (delta: number) => void;
  step: (delta: number) => void;
  removeTarget: () => void;
}

export interface ScanCardProps {
  scan: ScanBox;
  scanRef: Ref<HTMLInputElement>;
  onPick: (product: ProductPick) => void;
  lineKeys: LineKeys;
  header: EditorHeader;
  warehouses: LookupWarehouse[];
  onType: (invoiceType: InvoiceType) => void;
  onHeader: (change: Partial<EditorHeader>) => void;
  onShowHelp: () => void;
}

const nameAndStrength = (product: ProductPick) => nameWithStrength(product.name, product.strength);

/** Keys of the empty scan box that act on the target line, with the change each makes. */
function lineKey(key: string, lineKeys: LineKeys): (() => void) | null {
  switch (key) {
    case 'ArrowDown':
      return () => lineKeys.move(1);
    case 'ArrowUp':
      return () => lineKeys.move(-1);
    case '+':
    case '=':
      return () => lineKeys.step(1);
    case '-':
      return () => lineKeys.step(-1);
    case 'Delete':
      return () => lineKeys.removeTarget();
    default:
      return null;
  }
}

/** The scan box with its choices, and the bill's type, WhatsApp choice and warehouse. */
export function ScanCard({ scan, scanRef, onPick, lineKeys, header, warehouses, onType, onHeader, onShowHelp }: ScanCardProps) {
  const inputId = useId();
  const listId = useId();
  const optionId = (index: number) => `${listId}-${index}`;
  const choices = scan.choices;

  const onKeyDown = (event: KeyboardEvent<HTMLInputElement>) => {
    // Ctrl+Enter posts the bill; that is the window's key, not the box's.
    if (event.ctrlKey || event.altKey || event.metaKey) return;
    if (choices !== null) {
      const handled: Record<string, () => void> = {
        ArrowDown: () => scan.moveHighlight(1),
        ArrowUp: () => scan.moveHighlight(-1),
        Enter: () => {
          const product = choices[scan.highlighted];
          if (product !== undefined) onPick(product);
        },
        Escape: () => scan.closeChoices(),
      };
      const run = handled[event.key];
      if (run === undefined) return;
      event.preventDefault();
      run();
      return;
    }
    if (event.key === 'Enter') {
      event.preventDefault();
      scan.resolve();
      return;
    }
    if (event.key === 'Escape') {
      event.preventDefault();
      scan.type('');
      return;
    }
    if (scan.text !== '' || lineKeys.count === 0) return;
    const run = lineKey(event.key, lineKeys);
    if (run === null) return;
    event.preventDefault();
    run();
  };

  return (
    <Card>
      <div className="flex flex-col gap-4">
        <div className="relative flex flex-col gap-1">
          <label htmlFor={inputId} className="text-sm font-medium text-ink">
            Scan barcode or search <span className="text-xs font-normal text-slate-500">(F2)</span>
          </label>
          <input
            ref={scanRef}
            id={inputId}
            type="text"
            role="combobox"
            aria-expanded={choices !== null}
            aria-controls={choices !== null ? listId : undefined}
            aria-activedescendant={choices !== null && choices.length > 0 ? optionId(scan.highlighted) : undefined}
            aria-autocomplete="list"
            autoComplete="off"
            autoFocus
            spellCheck={false}
            placeholder={SCAN_PLACEHOLDER}
            value={scan.text}
            onChange={(event) => scan.type(event.target.value)}
            onKeyDown={onKeyDown}
            className="h-14 w-full rounded-xl border-2 border-slate-400 bg-white px-4 text-lg text-ink placeholder:text-slate-400 focus:border-brand-500 focus:ring-2 focus:ring-brand-200 focus:outline-none"
          />
          {choices !== null && (
            <ul
              id={listId}
              role="listbox"
              aria-label="Matching products"
              className="absolute top-full right-0 left-0 z-20 mt-1 max-h-96 overflow-y-auto rounded-lg border border-slate-200 bg-white shadow-lg"
            >
              {choices.map((product, index) => (
                <li
                  key={product.id}
                  id={optionId(index)}
                  role="option"
                  aria-selected={index === scan.highlighted}
                  // Keeps the focus in the scan box, which the next scan types into.
                  onMouseDown={(event) => event.preventDefault()}
                  onClick={() => onPick(product)}
                  className={cx(
                    'flex cursor-pointer items-center justify-between gap-3 px-3 py-2 text-sm',
                    index === scan.highlighted ? 'bg-brand-100' : 'hover:bg-brand-50',
                  )}
                >
                  <span className="min-w-0">
                    <span className="block truncate font-medium text-ink">{nameAndStrength(product)}</span>
                    <span className="block truncate text-xs text-slate-500">
                      {[product.code, product.manufacturerName].filter(Boolean).join(' · ')}
                    </span>
                  </span>
                  <span className="shrink-0 tabular-nums">{`MRP ${formatMoney(product.mrp)}`}</span>
                </li>
              ))}
            </ul>
          )}
        </div>
        <div className="flex flex-wrap items-end gap-3">
          <Select
            label="Bill type (F6)"
            value={header.invoiceType}
            onChange={(event) => onType(event.target.value as InvoiceType)}
            className="w-44"
          >
            <option value="RETAIL">Retail (F6)</option>
            <option value="WHOLESALE">Wholesale (F6)</option>
          </Select>
          <Select
            label="WhatsApp invoice"
            value={header.whatsappPreference === '' ? 'DEFAULT' : header.whatsappPreference}
            onChange={(event) => onHeader({ whatsappPreference: event.target.value as WhatsappPreference })}
            className="w-64"
          >
            {WORKSTATION_WHATSAPP.map((choice) => (
              <option key={choice.value} value={choice.value}>
                {choice.label}
              </option>
            ))}
          </Select>
          {warehouses.length > 1 && (
            <Select
              label="Warehouse"
              value={header.warehouseId}
              onChange={(event) => onHeader({ warehouseId: event.target.value })}
              className="w-36"
            >
              {warehouses.map((warehouse) => (
                <option key={warehouse.id} value={warehouse.id}>
                  {warehouse.code}
                </option>
              ))}
            </Select>
          )}
          <Button variant="secondary" onClick={onShowHelp}>
            Shortcuts (F1)
          </Button>
        </div>
      </div>
    </Card>
  );
}
