import { useState } from 'react';
import { DATE_PRESETS, presetRange, today, type DatePreset, type DateRange } from '../format';

const CONTROL =
  'h-10 rounded-lg border border-slate-300 bg-white px-3 text-sm text-ink focus:border-brand-500 focus:ring-2 focus:ring-brand-200 focus:outline-none';

export interface DateRangeFilterProps {
  value: DateRange;
  onChange: (range: DateRange) => void;
}

/** The state of a register's period: this month until the user picks another. */
export function useDateRange(initial: Exclude<DatePreset, 'CUSTOM'> = 'THIS_MONTH') {
  return useState<DateRange>(() => presetRange(initial, today()));
}

const presetOf = (range: DateRange, on: string): DatePreset =>
  DATE_PRESETS.find(({ value }) => value !== 'CUSTOM' && sameRange(presetRange(value, on), range))?.value ?? 'CUSTOM';
const sameRange = (a: DateRange, b: DateRange) => a.from === b.from && a.to === b.to;

/** A period: a preset (today, this month, last month, this financial year) or two days typed. */
export function DateRangeFilter({ value, onChange }: DateRangeFilterProps) {
  const on = today();
  const preset = presetOf(value, on);
  return (
    <div className="flex flex-wrap items-center gap-2">
      <select
        aria-label="Period"
        value={preset}
        onChange={(event) => {
          const chosen = DATE_PRESETS.find((option) => option.value === event.target.value)?.value;
          if (chosen !== undefined && chosen !== 'CUSTOM') onChange(presetRange(chosen, on));
        }}
        className={`${CONTROL} pr-8`}
      >
        {DATE_PRESETS.map((option) => (
          <option key={option.value} value={option.value} disabled={option.value === 'CUSTOM'}>
            {option.label}
          </option>
        ))}
      </select>
      <input
        type="date"
        aria-label="From"
        value={value.from}
        max={value.to || undefined}
        onChange={(event) => onChange({ ...value, from: event.target.value })}
        className={CONTROL}
      />
      <input
        type="date"
        aria-label="To"
        value={value.to}
        min={value.from || undefined}
        onChange={(event) => onChange({ ...value, to: event.target.value })}
        className={CONTROL}
      />
    </div>
  );
}
