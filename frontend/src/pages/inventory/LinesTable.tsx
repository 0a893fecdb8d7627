import type { ReactNode } from 'react';

/** A column header; `right` aligns its figures. */
export type Header = readonly [label: ReactNode, right?: boolean];

export const CELL = 'px-3 py-2';
export const FIGURE = 'px-3 py-2 text-right tabular-nums';

/** The plain bordered table the inventory dialogs list their lines in. */
export function LinesTable({ headers, children }: { headers: readonly Header[]; children: ReactNode }) {
  return (
    <div className="overflow-x-auto rounded-lg border border-slate-200">
      <table className="w-full text-sm">
        <thead className="bg-slate-50 text-left text-xs text-slate-600">
          <tr>
            {headers.map(([header, right], index) => (
              <th key={index} className={right ? FIGURE : CELL}>
                {header}
              </th>
            ))}
          </tr>
        </thead>
        <tbody>{children}</tbody>
      </table>
    </div>
  );
}
