// A report result as a table: one column per result column, a bold totals footer when any
// column has a total, and the summary line below.
import type { ReportResult } from './api';
import { cell, summaryItems } from './reportParams';

const numeric = (type: string) => type === 'money' || type === 'number';

export function ReportTable({ result }: { result: ReportResult }) {
  const { columns, rows, totals } = result;
  const hasTotals = columns.some((column) => totals[column.key] !== undefined && totals[column.key] !== null);
  const summary = summaryItems(totals);
  const align = (type: string) => (numeric(type) ? 'text-right tabular-nums' : 'text-left');
  return (
    <>
      <div className="overflow-x-auto">
        <table className="min-w-full text-sm">
          <thead className="bg-slate-50 text-xs uppercase tracking-wide text-slate-600">
            <tr>
              {columns.map((column) => (
                <th key={column.key} scope="col" className={`px-3 py-2 font-semibold ${align(column.type)}`}>
                  {column.label}
                </th>
              ))}
            </tr>
          </thead>
          <tbody className="divide-y divide-slate-100">
            {rows.map((row, index) => (
              <tr key={index}>
                {columns.map((column) => (
                  <td key={column.key} className={`whitespace-nowrap px-3 py-1.5 ${align(column.type)}`}>
                    {cell(column, row[column.key])}
                  </td>
                ))}
              </tr>
            ))}
          </tbody>
          {hasTotals && (
            <tfoot className="border-t-2 border-slate-300 font-bold">
              <tr>
                {columns.map((column, index) => {
                  const total = totals[column.key];
                  const text = total === undefined || total === null ? (index === 0 ? 'Total' : '') : cell(column, total);
                  return (
                    <td key={column.key} className={`whitespace-nowrap px-3 py-2 ${align(column.type)}`}>
                      {text}
                    </td>
                  );
                })}
              </tr>
            </tfoot>
          )}
        </table>
      </div>
      {summary !== null && <p className="mt-3 flex flex-wrap gap-x-6 gap-y-1 text-sm font-medium text-ink">{summary.map((item) => <span key={item}>{item}</span>)}</p>}
    </>
  );
}
