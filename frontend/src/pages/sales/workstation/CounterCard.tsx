import { memo } from 'react';
import { formatMoney } from '../../../core/format';
import { Card, Checkbox, Select } from '../../../core/ui';
import { PAPER_FORMATS, isPaperFormat, type PaperFormat, type WorkstationPrintPrefs } from '../../../print';
import type { SalesInvoice } from '../types';

export interface CounterCardProps {
  prefs: WorkstationPrintPrefs;
  onPrefs: (change: Partial<WorkstationPrintPrefs>) => void;
  /** The tenant's default paper (A4 until the settings arrive). */
  tenantPaper: PaperFormat;
  lastBill: SalesInvoice | null;
}

const paperLabel = (format: PaperFormat) => PAPER_FORMATS.find((paper) => paper.value === format)?.label ?? format;

/** This device's receipt paper and auto-print choice, saved as soon as they change. */
export const CounterCard = memo(function CounterCard({ prefs, onPrefs, tenantPaper, lastBill }: CounterCardProps) {
  return (
    <Card title="This counter">
      <div className="flex flex-col gap-3">
        <Select
          label="Receipt paper"
          value={prefs.format}
          onChange={(event) => {
            const value = event.target.value;
            onPrefs({ format: value === '' || !isPaperFormat(value) ? '' : value });
          }}
        >
          <option value="">{`Company default (${paperLabel(tenantPaper)})`}</option>
          {PAPER_FORMATS.map((paper) => (
            <option key={paper.value} value={paper.value}>
              {paper.label}
            </option>
          ))}
        </Select>
        <Checkbox
          label="Print automatically after posting"
          checked={prefs.autoPrint}
          onChange={(event) => onPrefs({ autoPrint: event.target.checked })}
        />
        {lastBill !== null && (
          <p className="text-sm text-slate-600">{`Last bill ${lastBill.documentNo ?? ''} · ${formatMoney(lastBill.totalAmount)}`}</p>
        )}
      </div>
    </Card>
  );
});
