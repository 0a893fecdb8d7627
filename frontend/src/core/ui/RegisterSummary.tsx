import { Download } from 'lucide-react';
import type { ReactNode } from 'react';
import { Button } from './Button';

export interface RegisterSummaryProps {
  /** The filters in force, named: "01/01/2027 – 31/01/2027", "Posted", "“asha”". */
  filters: readonly string[];
  /** The filtered rows' figures, e.g. "12 invoices · total ₹1,20,000.00". */
  figures: ReactNode;
  onExport?: (() => void) | undefined;
  exporting?: boolean | undefined;
}

/** Above a register's table: what is shown, what it adds up to, and the way out to a spreadsheet. */
export function RegisterSummary({ filters, figures, onExport, exporting }: RegisterSummaryProps) {
  return (
    <div className="mb-3 flex flex-wrap items-center justify-between gap-2 text-sm">
      <div className="min-w-0">
        <p className="text-slate-600" aria-label="Active filters">{`Showing ${filters.join(' · ')}`}</p>
        <p className="font-medium text-ink tabular-nums" aria-live="polite" aria-label="Totals">
          {figures}
        </p>
      </div>
      {onExport !== undefined && (
        <Button variant="secondary" size="sm" loading={exporting ?? false} onClick={onExport}>
          <Download aria-hidden="true" className="size-4" />
          Export to Excel
        </Button>
      )}
    </div>
  );
}
