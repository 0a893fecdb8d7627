import { useQuery } from '@tanstack/react-query';
import { useId, useState, type KeyboardEvent, type Ref } from 'react';
import type { ApiError } from '../api/apiError';
import { api } from '../api/client';
import { cx } from '../ui/cx';
import type { Paged } from '../ui/paged';
import { ACTIVE_CUSTOMERS_LIMIT, CUSTOMERS_PATH, useActiveCustomers, type CustomerOption } from './activeCustomers';

export const CUSTOMER_PLACEHOLDER = 'Type a name, code, GSTIN or phone';
export const NO_CUSTOMER_TEXT = 'No matching active customer.';
const LIST_SIZE = 20;
const MIN_SERVICE_SEARCH = 2;

/** A customer as a choice names it: "Asha Medicals (C-001)". */
export const customerText = (customer: Pick<CustomerOption, 'name' | 'code'>) => `${customer.name} (${customer.code})`;

/** The customers among `options` whose name, code, GSTIN or phone holds the text, in any case. */
export function matchingCustomers(options: readonly CustomerOption[], text: string): CustomerOption[] {
  const wanted = text.trim().toLowerCase();
  if (wanted === '') return options.slice(0, LIST_SIZE);
  const holds = (value: string | null | undefined) => (value ?? '').toLowerCase().includes(wanted);
  return options.filter((c) => holds(c.name) || holds(c.code) || holds(c.gstin) || holds(c.phone)).slice(0, LIST_SIZE);
}

/**
 * Whether a search must ask the service: the first 200 active customers are at hand, and only a
 * workspace with more than those can hold a customer the local list does not show.
 */
export const searchesService = (loaded: number, text: string) =>
  loaded >= ACTIVE_CUSTOMERS_LIMIT && text.trim().length >= MIN_SERVICE_SEARCH;

export interface CustomerPickerProps {
  label: string;
  /** The chosen customer's id; empty for none. */
  value: string;
  /** Names a chosen customer that is not among the first 200 (a reopened draft, a search result). */
  chosenName?: string | undefined;
  onChange: (customer: CustomerOption | null) => void;
  required?: boolean | undefined;
  disabled?: boolean | undefined;
  error?: string | undefined;
  inputRef?: Ref<HTMLInputElement> | undefined;
  className?: string | undefined;
}

function useCustomerSearch(text: string, enabled: boolean) {
  return useQuery<CustomerOption[], ApiError>({
    queryKey: [CUSTOMERS_PATH, 'picker', text.trim()],
    queryFn: async ({ signal }) => {
      const params = { q: text.trim(), status: 'ACTIVE', size: LIST_SIZE, sort: 'name,asc' };
      return (await api.get<Paged<CustomerOption>>(CUSTOMERS_PATH, { params, signal })).data.items;
    },
    enabled,
    staleTime: 30_000,
  });
}

/**
 * Chooses an active customer by typing: the first 200 are searched at once, a larger workspace
 * is asked as well. The arrows move through the choices, Enter takes one, Escape closes.
 */
export function CustomerPicker(props: CustomerPickerProps) {
  const { label, value, chosenName, onChange, required, disabled, error, inputRef, className } = props;
  const inputId = useId();
  const listId = useId();
  const messageId = `${inputId}-message`;
  const [text, setText] = useState('');
  const [editing, setEditing] = useState(false);
  const [highlighted, setHighlighted] = useState(-1);
  // Customers found by the service, so a choice beyond the first 200 is still named.
  const [picked, setPicked] = useState<CustomerOption | null>(null);

  const loaded = useActiveCustomers();
  const options = loaded.data ?? [];
  const remote = useCustomerSearch(text, editing && searchesService(options.length, text));
  const choices = editing ? (remote.data ?? matchingCustomers(options, text)) : [];
  const chosen = options.find((c) => c.id === value) ?? (picked?.id === value ? picked : null);
  const shownText = editing ? text : chosen !== null ? customerText(chosen) : value !== '' ? (chosenName ?? '') : '';
  const failure = error ?? loaded.error?.message ?? remote.error?.message;

  const take = (customer: CustomerOption) => {
    setPicked(customer);
    onChange(customer);
    setEditing(false);
    setText('');
    setHighlighted(-1);
  };

  const onKeyDown = (event: KeyboardEvent<HTMLInputElement>) => {
    if (event.key === 'Escape' && editing) {
      event.preventDefault();
      event.stopPropagation();
      setEditing(false);
      setText('');
      return;
    }
    if ((event.key === 'ArrowDown' || event.key === 'ArrowUp') && choices.length > 0) {
      event.preventDefault();
      const step = event.key === 'ArrowDown' ? 1 : -1;
      setHighlighted((current) => Math.min(choices.length - 1, Math.max(0, current + step)));
      return;
    }
    if (event.key !== 'Enter' || event.ctrlKey || event.metaKey || !editing) return;
    event.preventDefault();
    // With nothing highlighted, the only choice left is the one meant.
    const choice = choices[highlighted] ?? (choices.length === 1 ? choices[0] : undefined);
    if (choice !== undefined) take(choice);
  };

  const optionId = (index: number) => `${listId}-${index}`;
  const open = editing && (text.trim() !== '' || choices.length > 0);
  return (
    <div
      className={cx('relative flex min-w-0 flex-col gap-1', className)}
      onBlur={(event) => {
        if (!event.currentTarget.contains(event.relatedTarget)) {
          setEditing(false);
          setText('');
        }
      }}
    >
      <label htmlFor={inputId} className="text-sm font-medium text-ink">
        {label}
        {required && (
          <span aria-hidden="true" className="ml-0.5 text-red-600">
            *
          </span>
        )}
      </label>
      <div className="relative">
        <input
          ref={inputRef}
          id={inputId}
          type="text"
          role="combobox"
          aria-expanded={open}
          aria-controls={open ? listId : undefined}
          aria-activedescendant={open && highlighted >= 0 && highlighted < choices.length ? optionId(highlighted) : undefined}
          aria-autocomplete="list"
          aria-required={required || undefined}
          aria-invalid={failure !== undefined || undefined}
          aria-describedby={failure !== undefined ? messageId : undefined}
          aria-busy={loaded.isLoading || remote.isFetching || undefined}
          autoComplete="off"
          spellCheck={false}
          disabled={disabled}
          placeholder={CUSTOMER_PLACEHOLDER}
          value={shownText}
          onChange={(event) => {
            setEditing(true);
            setText(event.target.value);
            setHighlighted(-1);
          }}
          onFocus={(event) => event.currentTarget.select()}
          onKeyDown={onKeyDown}
          className={cx(
            'h-10 w-full rounded-lg border bg-white px-3 text-sm text-ink placeholder:text-slate-400',
            'focus:border-brand-500 focus:ring-2 focus:ring-brand-200 focus:outline-none disabled:bg-slate-50',
            failure !== undefined ? 'border-red-500' : 'border-slate-300',
          )}
        />
        {open && (
          <ul
            id={listId}
            role="listbox"
            aria-label="Matching customers"
            className="absolute top-full right-0 left-0 z-20 mt-1 max-h-72 overflow-y-auto rounded-lg border border-slate-200 bg-white shadow-lg"
          >
            {choices.length === 0 && (
              <li className="px-3 py-2 text-sm text-slate-500">{remote.isFetching ? 'Searching…' : NO_CUSTOMER_TEXT}</li>
            )}
            {choices.map((customer, index) => (
              <li
                key={customer.id}
                id={optionId(index)}
                role="option"
                aria-selected={index === highlighted}
                onMouseDown={(event) => event.preventDefault()}
                onClick={() => take(customer)}
                className={cx(
                  'cursor-pointer px-3 py-2 text-sm',
                  index === highlighted ? 'bg-brand-100' : 'hover:bg-brand-50',
                )}
              >
                <span className="block truncate font-medium text-ink">{customerText(customer)}</span>
                <span className="block truncate text-xs text-slate-500">
                  {[customer.gstin, customer.phone, customer.stateCode ? `state ${customer.stateCode}` : null].filter(Boolean).join(' · ')}
                </span>
              </li>
            ))}
          </ul>
        )}
      </div>
      {failure !== undefined && (
        <p id={messageId} role="alert" className="text-xs text-red-600">
          {failure}
        </p>
      )}
    </div>
  );
}
