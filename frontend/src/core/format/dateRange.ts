import { formatDate } from './format';

/** The periods a register offers, besides days typed by hand. */
export type DatePreset = 'TODAY' | 'THIS_MONTH' | 'LAST_MONTH' | 'THIS_FY' | 'CUSTOM';

export const DATE_PRESETS: ReadonlyArray<{ value: DatePreset; label: string }> = [
  { value: 'TODAY', label: 'Today' },
  { value: 'THIS_MONTH', label: 'This month' },
  { value: 'LAST_MONTH', label: 'Last month' },
  { value: 'THIS_FY', label: 'This financial year' },
  { value: 'CUSTOM', label: 'Custom dates' },
];

/** A period as YYYY-MM-DD days; an empty end is open. */
export interface DateRange {
  from: string;
  to: string;
}

const pad = (n: number) => String(n).padStart(2, '0');
const day = (year: number, month: number, date: number) => `${year}-${pad(month)}-${pad(date)}`;
const lastDay = (year: number, month: number) => new Date(Date.UTC(year, month, 0)).getUTCDate();

/** The days of a preset around `today` (YYYY-MM-DD); the Indian financial year runs April to March. */
export function presetRange(preset: Exclude<DatePreset, 'CUSTOM'>, today: string): DateRange {
  const [year = 0, month = 1] = today.split('-').map(Number);
  switch (preset) {
    case 'TODAY':
      return { from: today, to: today };
    case 'THIS_MONTH':
      return { from: day(year, month, 1), to: day(year, month, lastDay(year, month)) };
    case 'LAST_MONTH': {
      const [y, m] = month === 1 ? [year - 1, 12] : [year, month - 1];
      return { from: day(y, m, 1), to: day(y, m, lastDay(y, m)) };
    }
    case 'THIS_FY': {
      const start = month >= 4 ? year : year - 1;
      return { from: day(start, 4, 1), to: day(start + 1, 3, 31) };
    }
  }
}

/** "01/01/2027 – 31/01/2027", "from 01/01/2027", "up to 31/01/2027" or "all dates". */
export function rangeText({ from, to }: DateRange): string {
  if (from !== '' && to !== '') return from === to ? formatDate(from) : `${formatDate(from)} – ${formatDate(to)}`;
  if (from !== '') return `from ${formatDate(from)}`;
  if (to !== '') return `up to ${formatDate(to)}`;
  return 'all dates';
}
