// The report screen's rules: which parameters a run sends, how a cell reads, the export's file
// name and the summary line below the table.
import { formatDate, formatMoney, formatQuantity } from '../../core/format';
import type { FilterName, ReportColumn, ReportDefinition, ReportParams, ReportValue } from './api';

export type FilterValues = Partial<Record<FilterName, string>>;

/**
 * The parameters of a run: each filter the report declares, in its order, whose value is not
 * blank; the product filter's value is the chosen product's id. Other reports' values stay home.
 */
export function reportParams(
  definition: ReportDefinition,
  values: FilterValues,
  product: { id: string } | null = null,
): ReportParams {
  const params: ReportParams = {};
  for (const name of definition.filters) {
    const value = name === 'productId' ? (product?.id ?? '') : (values[name] ?? '').trim();
    if (value !== '') params[name] = value;
  }
  return params;
}

/** A cell as the table shows it: nothing for a missing value, formats by type, Yes or No for flags. */
export function cell(column: Pick<ReportColumn, 'type'>, value: ReportValue): string {
  if (value === null || value === undefined || value === '') return '';
  if (typeof value === 'boolean') return value ? 'Yes' : 'No';
  if (column.type === 'money') return formatMoney(value);
  if (column.type === 'number') return formatQuantity(value);
  if (column.type === 'date') return formatDate(String(value));
  return String(value);
}

/** "{code}-{yyyy-mm-dd}.{format}", the date being today in UTC. */
export function exportFileName(code: string, format: string, todayText: string): string {
  return `${code}-${todayText}.${format}`;
}

export const SUMMARY_MONEY = ['openingBalance', 'closingBalance', 'totalIncome', 'totalExpense', 'grossProfit', 'netProfit'] as const;
const SUMMARY_TRIGGERS = ['openingBalance', 'closingBalance', 'grossProfit', 'netProfit', 'balanced'];

/** "openingBalance" → "opening balance". */
export function summaryLabel(key: string): string {
  return key.replace(/([A-Z])/g, ' $1').toLowerCase();
}

/** The summary line's items, or null when the totals hold none of its trigger figures. */
export function summaryItems(totals: Record<string, ReportValue>): string[] | null {
  if (!SUMMARY_TRIGGERS.some((key) => key in totals)) return null;
  const items: string[] = SUMMARY_MONEY.filter((key) => key in totals).map(
    (key) => `${summaryLabel(key)}: ${formatMoney(totals[key] as string | number | null)}`,
  );
  if ('balanced' in totals) items.push(`balanced: ${totals.balanced ? 'Yes' : 'No'}`);
  return items;
}

/** The applied filters as "{name}: {value}" joined by " · ", or "All data". */
export function appliedFilters(filters: Record<string, string>): string {
  const entries = Object.entries(filters);
  return entries.length === 0 ? 'All data' : entries.map(([name, value]) => `${name}: ${value}`).join(' · ');
}

/** The groups of the catalogue in the order they first occur, each with its reports. */
export function groupedReports(catalogue: ReportDefinition[]): [string, ReportDefinition[]][] {
  const groups = new Map<string, ReportDefinition[]>();
  for (const definition of catalogue) groups.set(definition.group, [...(groups.get(definition.group) ?? []), definition]);
  return [...groups.entries()];
}
