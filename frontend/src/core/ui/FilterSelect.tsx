import { codeText } from '../format/format';

const FILTER =
  'h-10 rounded-lg border border-slate-300 bg-white px-3 pr-8 text-sm text-ink focus:border-brand-500 focus:ring-2 focus:ring-brand-200 focus:outline-none';

export interface FilterOption<Value extends string> {
  value: Value;
  label: string;
}

export interface FilterSelectProps<Value extends string> {
  /** The accessible name; the options say what is chosen. */
  label: string;
  /** The first is the "all" choice, usually with the value ''. */
  options: ReadonlyArray<FilterOption<Value>>;
  value: Value;
  onChange: (value: Value) => void;
}

/** A list filter beside the search box. */
export function FilterSelect<Value extends string>({ label, options, value, onChange }: FilterSelectProps<Value>) {
  return (
    <select
      aria-label={label}
      value={value}
      onChange={(event) => {
        const chosen = options.find((option) => option.value === event.target.value);
        if (chosen !== undefined) onChange(chosen.value);
      }}
      className={FILTER}
    >
      {options.map((option) => (
        <option key={option.value} value={option.value}>
          {option.label}
        </option>
      ))}
    </select>
  );
}

/** "{label}: all", then each code with its underscores as spaces. */
export function codeFilterOptions<Code extends string>(label: string, codes: readonly Code[]): FilterOption<'' | Code>[] {
  return [{ value: '', label: `${label}: all` }, ...codes.map((code) => ({ value: code, label: codeText(code) }))];
}
