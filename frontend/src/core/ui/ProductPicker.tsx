import { useQuery } from '@tanstack/react-query';
import { useId, useRef, useState, type KeyboardEvent, type Ref } from 'react';
import { type ApiError } from '../api/apiError';
import { api } from '../api/client';
import { formatDate, formatMoney, formatQuantity, nameWithStrength } from '../format/format';
import { Button } from './Button';
import { cx } from './cx';
import type { Paged } from './paged';

/** What the picker hands to an editor: a row of GET /products. */
export interface ProductPick {
  id: string;
  code: string;
  name: string;
  strength: string | null;
  manufacturerName: string | null;
  mrp: string | number | null;
  /** With a warehouse: the pack the product is sold in by default. */
  salePack?: string | null;
  /** With a warehouse: base units that can be sold from it now (unexpired, active, unreserved). */
  available?: string | number;
  /** With a warehouse: the nearest expiry of that stock. */
  nearestExpiry?: string | null;
}

export interface ProductPickerProps {
  value: ProductPick | null;
  onChange: (product: ProductPick | null) => void;
  label?: string | undefined;
  disabled?: boolean | undefined;
  autoFocus?: boolean | undefined;
  className?: string | undefined;
  /** When given, each result shows the stock that can be sold from this warehouse. */
  warehouseId?: string | undefined;
  /** The search box, for a screen's key that jumps to it. */
  inputRef?: Ref<HTMLInputElement> | undefined;
}

export const PRODUCT_PICKER_KEY = 'product-picker';
export const PICKER_PLACEHOLDER = 'Type 2+ letters, a code or scan a barcode';
export const NO_MATCH_TEXT = 'No matching active products.';
const MIN_SEARCH = 2;
const LIST_SIZE = 10;

export async function searchActive(q: string, size: number, signal?: AbortSignal, warehouseId = '') {
  const params = { q, status: 'ACTIVE', size, ...(warehouseId !== '' && { warehouseId }) };
  return (await api.get<Paged<ProductPick>>('/products', { params, ...(signal !== undefined && { signal }) })).data;
}

const nameAndStrength = (product: ProductPick) => nameWithStrength(product.name, product.strength);

/** "Strip of 10 · 240 in stock · exp 31/03/2027": what a clerk weighs before taking a product. */
export function stockHint(product: ProductPick): string {
  const parts: string[] = [];
  if (product.salePack) parts.push(product.salePack);
  if (product.available !== undefined) parts.push(`${formatQuantity(product.available)} in stock`);
  if (product.nearestExpiry) parts.push(`exp ${formatDate(product.nearestExpiry)}`);
  return parts.join(' · ');
}

/**
 * Chooses an active product by search, exact code or barcode. The arrow keys move through the
 * results and Enter takes the highlighted one; with none highlighted, Enter picks at once when
 * exactly one product answers to the text, as a scanner that types a code and Enter expects.
 */
export function ProductPicker(props: ProductPickerProps) {
  const { value, onChange, label = 'Product', disabled, autoFocus, className, warehouseId = '', inputRef } = props;
  const inputId = useId();
  const listId = useId();
  const [text, setText] = useState('');
  const [open, setOpen] = useState(false);
  // -1: nothing highlighted yet.
  const [highlighted, setHighlighted] = useState(-1);
  // The text an Enter lookup was sent for; a reply for older text is dropped.
  const latestText = useRef('');
  const q = text.trim();
  const searching = open && q.length >= MIN_SEARCH;

  const results = useQuery<Paged<ProductPick>, ApiError>({
    queryKey: [PRODUCT_PICKER_KEY, q, warehouseId],
    queryFn: async ({ signal }) => {
      return await searchActive(q, LIST_SIZE, signal, warehouseId);
    },
    enabled: searching,
  });

  const pick = (product: ProductPick) => {
    onChange(product);
    setText('');
    latestText.current = '';
    setOpen(false);
    setHighlighted(-1);
  };
  const items = results.data?.items ?? [];
  const listed = searching && items.length > 0;

  const onKeyDown = (event: KeyboardEvent<HTMLInputElement>) => {
    if (event.key === 'Escape') {
      // The first Escape closes the list; a dialog around the picker closes only on the next.
      if (searching) event.stopPropagation();
      event.preventDefault();
      setOpen(false);
      setHighlighted(-1);
      return;
    }
    if ((event.key === 'ArrowDown' || event.key === 'ArrowUp') && listed) {
      event.preventDefault();
      const step = event.key === 'ArrowDown' ? 1 : -1;
      setHighlighted((current) => Math.min(items.length - 1, Math.max(0, current + step)));
      return;
    }
    // Ctrl+Enter is the page's own key (posting), never a pick.
    if (event.key !== 'Enter' || event.ctrlKey || event.metaKey) return;
    // Enter belongs to the picker, never to a form around it.
    event.preventDefault();
    const chosen = listed ? items[highlighted] : undefined;
    if (chosen !== undefined) {
      pick(chosen);
      return;
    }
    if (q.length < MIN_SEARCH) return;
    const sent = q;
    latestText.current = sent;
    searchActive(sent, 2, undefined, warehouseId).then(
      (answer) => {
        const only = answer.items.length === 1 ? answer.items[0] : undefined;
        if (only !== undefined && latestText.current === sent) pick(only);
      },
      // No single match to take: the list below still shows what the text finds.
      () => undefined,
    );
  };

  if (value !== null) {
    return (
      <div className={cx('flex min-w-0 flex-col gap-1', className)}>
        <span className="text-sm font-medium text-ink">{label}</span>
        <div className="flex h-10 items-center justify-between gap-2 rounded-lg border border-slate-300 bg-slate-50 px-3 text-sm">
          <span className="min-w-0 truncate">
            <span className="font-medium">{nameAndStrength(value)}</span>
            <span className="text-slate-500">{` · MRP ${formatMoney(value.mrp)}`}</span>
          </span>
          {!disabled && (
            <Button variant="ghost" size="sm" onClick={() => onChange(null)}>
              Change
            </Button>
          )}
        </div>
      </div>
    );
  }

  const optionId = (index: number) => `${listId}-${index}`;
  return (
    <div
      className={cx('relative flex min-w-0 flex-col gap-1', className)}
      onBlur={(event) => {
        if (!event.currentTarget.contains(event.relatedTarget)) setOpen(false);
      }}
    >
      <label htmlFor={inputId} className="text-sm font-medium text-ink">
        {label}
      </label>
      <input
        id={inputId}
        type="search"
        role="combobox"
        aria-expanded={searching}
        aria-controls={searching ? listId : undefined}
        aria-activedescendant={listed && highlighted >= 0 ? optionId(highlighted) : undefined}
        ref={inputRef}
        aria-autocomplete="list"
        autoComplete="off"
        autoFocus={autoFocus}
        disabled={disabled}
        placeholder={PICKER_PLACEHOLDER}
        value={text}
        onChange={(event) => {
          setText(event.target.value);
          setOpen(true);
          setHighlighted(-1);
        }}
        onKeyDown={onKeyDown}
        onFocus={() => setOpen(true)}
        className="h-10 w-full rounded-lg border border-slate-300 bg-white px-3 text-sm text-ink placeholder:text-slate-400 focus:border-brand-500 focus:ring-2 focus:ring-brand-200 focus:outline-none disabled:bg-slate-50"
      />
      {searching && (
        <div
          id={listId}
          className="absolute top-full right-0 left-0 z-20 mt-1 max-h-80 overflow-y-auto rounded-lg border border-slate-200 bg-white shadow-lg"
        >
          {results.error ? (
            <p role="alert" className="px-3 py-2 text-sm text-red-600">
              {results.error.message}
            </p>
          ) : results.data === undefined ? (
            <p className="px-3 py-2 text-sm text-slate-500">Searching…</p>
          ) : items.length === 0 ? (
            <p className="px-3 py-2 text-sm text-slate-500">{NO_MATCH_TEXT}</p>
          ) : (
            <ul role="listbox" aria-label="Matching products">
              {items.map((product, index) => (
                <li
                  key={product.id}
                  id={optionId(index)}
                  role="option"
                  aria-selected={index === highlighted}
                  // Keeps focus in the box, so the list is still there when the click lands.
                  onMouseDown={(event) => event.preventDefault()}
                  onClick={() => pick(product)}
                  className={cx(
                    'flex w-full cursor-pointer items-center justify-between gap-3 px-3 py-2 text-left text-sm',
                    index === highlighted ? 'bg-brand-100' : 'hover:bg-brand-50',
                  )}
                >
                  <span className="min-w-0">
                    <span className="block truncate font-medium text-ink">{nameAndStrength(product)}</span>
                    <span className="block truncate text-xs text-slate-500">
                      {[product.code, product.manufacturerName].filter(Boolean).join(' · ')}
                    </span>
                    {stockHint(product) !== '' && (
                      <span className="block truncate text-xs text-slate-600">{stockHint(product)}</span>
                    )}
                  </span>
                  <span className="shrink-0 tabular-nums">{`MRP ${formatMoney(product.mrp)}`}</span>
                </li>
              ))}
            </ul>
          )}
        </div>
      )}
    </div>
  );
}
