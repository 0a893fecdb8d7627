import { useState } from 'react';
import { formatDate, formatMoney } from '../../core/format';
import { Card, useToast } from '../../core/ui';
import { matchGstr2b, type Gstr2bMatch, type MatchedBill, type Period } from './api';
import { NONE_IN_PERIOD } from './ReturnTables';

const HEADS = ['taxableValue', 'igst', 'cgst', 'sgst', 'cess'] as const;
const HEAD_LABELS = ['Taxable', 'IGST', 'CGST', 'SGST', 'Cess'];

function BillList({ title, bills, showDifference = false }: { title: string; bills: MatchedBill[]; showDifference?: boolean }) {
  return (
    <Card title={`${title} (${bills.length})`}>
      {bills.length === 0 ? (
        <p className="text-sm text-slate-500">{NONE_IN_PERIOD}</p>
      ) : (
        <div className="overflow-x-auto">
          <table className="w-full text-sm">
            <thead>
              <tr className="border-b border-slate-200 text-xs text-slate-500">
                <th scope="col" className="px-3 py-1.5 text-left">Supplier</th>
                <th scope="col" className="px-3 py-1.5 text-left">Invoice</th>
                {HEAD_LABELS.map((label) => (
                  <th key={label} scope="col" className="px-3 py-1.5 text-right">
                    {showDifference ? `${label} difference` : label}
                  </th>
                ))}
              </tr>
            </thead>
            <tbody className="divide-y divide-slate-100">
              {bills.map((bill) => {
                const figures = showDifference && bill.difference ? bill.difference : bill;
                return (
                  <tr key={`${bill.gstin}-${bill.invoiceNo}-${bill.invoiceDate}`}>
                    <td className="px-3 py-1.5">
                      <div>{bill.supplierName}</div>
                      <div className="text-xs text-slate-500">{bill.gstin}</div>
                    </td>
                    <td className="px-3 py-1.5">
                      <div>{`${bill.invoiceNo} · ${formatDate(bill.invoiceDate)}`}</div>
                      {bill.documentNo && <div className="text-xs text-slate-500">{bill.documentNo}</div>}
                    </td>
                    {HEADS.map((head) => (
                      <td key={head} className="px-3 py-1.5 text-right tabular-nums">
                        {formatMoney(figures[head])}
                      </td>
                    ))}
                  </tr>
                );
              })}
            </tbody>
          </table>
        </div>
      )}
    </Card>
  );
}

/** Uploads the month's GSTR-2B statement and shows how it matches the posted purchase invoices. */
export function Gstr2bMatching({ period }: { period: Period }) {
  const toast = useToast();
  const [result, setResult] = useState<Gstr2bMatch | null>(null);
  const [matching, setMatching] = useState(false);

  const upload = async (file: File | undefined) => {
    if (!file) return;
    setMatching(true);
    try {
      setResult(await matchGstr2b(period, await file.text()));
    } catch (failure: unknown) {
      toast.error(failure);
    } finally {
      setMatching(false);
    }
  };

  return (
    <div className="flex flex-col gap-4">
      <Card title="GSTR-2B matching">
        <p className="mb-3 text-sm text-slate-600">
          Upload the GSTR-2B JSON downloaded from the portal for this month. Bills are matched by supplier GSTIN, invoice
          number and date; nothing is changed.
        </p>
        <label className="flex flex-col gap-1 text-sm font-medium text-ink">
          GSTR-2B file
          <input
            type="file"
            accept="application/json,.json"
            disabled={matching}
            onChange={(event) => void upload(event.target.files?.[0])}
            className="text-sm font-normal"
          />
        </label>
      </Card>
      {result && (
        <>
          <BillList title="Matched" bills={result.matched} />
          <BillList title="Amounts differ" bills={result.amountsDiffer} showDifference />
          <BillList title="Only in the statement" bills={result.onlyInStatement} />
          <BillList title="Only in the books" bills={result.onlyInBooks} />
        </>
      )}
    </div>
  );
}
