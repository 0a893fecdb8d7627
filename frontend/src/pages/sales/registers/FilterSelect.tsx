import { codeText } from '../../../core/format';

const FILTER =
  'h-10 rounded-lg border border-slate-300 bg-white px-3 pr-8 text-sm text-ink focus:border-brand-500 focus:ring-2 focus:ring-brand-200 focus:outline-none';

export interface FilterSelectProps<Code extends string> {
  label: string;
  codes: readonly Code[];
  value: '' | Code;
  onChange: (value: '' | Code) => void;
}

/** A register filter over a fixed set of codes: "{label}: all", then each code as words. */
export function FilterSelect<Code extends string>({ label, codes, value, onChange }: FilterSelectProps<Code>) {
  return (
    <select
      aria-label={label}
      value={value}
      onChange={(event) => onChange(codes.find((code) => code === event.target.value) ?? '')}
      className={FILTER}
    >
      <option value="">{`${label}: all`}</option>
      {codes.map((code) => (
        <option key={code} value={code}>
          {codeText(code)}
        </option>
      ))}
    </select>
  );
}
