import { useId } from 'react';

export interface TickOption {
  id: string;
  label: string;
}

export interface TickGroupProps {
  legend: string;
  options: readonly TickOption[];
  value: readonly string[];
  onChange: (value: string[]) => void;
  required?: boolean;
  error?: string | undefined;
  /** Shown instead of the tick boxes when there are none to offer. */
  emptyText?: string | undefined;
}

/** A labelled group of tick boxes whose value is the list of ticked ids. */
export function TickGroup({ legend, options, value, onChange, required = false, error, emptyText }: TickGroupProps) {
  const messageId = useId();
  const toggle = (id: string, on: boolean) => {
    // Ids no longer offered (a warehouse of an unticked branch) stay chosen.
    onChange(on ? [...value.filter((item) => item !== id), id] : value.filter((item) => item !== id));
  };
  return (
    <fieldset
      aria-invalid={error ? true : undefined}
      aria-describedby={error ? messageId : undefined}
      className="min-w-0 sm:col-span-2"
    >
      <legend className="mb-1.5 text-sm font-medium text-ink">
        {legend}
        {required && (
          <span aria-hidden="true" className="ml-0.5 text-red-600">
            *
          </span>
        )}
      </legend>
      {options.length === 0 && emptyText !== undefined ? (
        <p className="text-sm text-slate-500">{emptyText}</p>
      ) : (
        <div className="grid grid-cols-1 gap-x-4 gap-y-1.5 sm:grid-cols-3">
          {options.map((option) => (
            <label key={option.id} className="flex items-center gap-2 text-sm text-ink">
              <input
                type="checkbox"
                checked={value.includes(option.id)}
                onChange={(event) => toggle(option.id, event.target.checked)}
                className="size-4 rounded border-slate-300 accent-brand-500"
              />
              {option.label}
            </label>
          ))}
        </div>
      )}
      {error && (
        <p id={messageId} role="alert" className="mt-1 text-xs text-red-600">
          {error}
        </p>
      )}
    </fieldset>
  );
}
