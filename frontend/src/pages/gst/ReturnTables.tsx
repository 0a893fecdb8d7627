import type { ReactNode } from 'react';
import { formatDate, formatMoney } from '../../core/format';
import { Card } from '../../core/ui';
import type { B2csRow, Gstr3b, HsnRow, IssuedSeries, NilRow, ReturnDocument, TaxItem } from './api';
import { plainQuantity, rateText } from './files';

export const NONE_IN_PERIOD = 'None in this period.';

interface TableProps {
  headers: string[];
  /** Headers of money and figure columns, shown right-aligned. */
  figures: number;
  children: ReactNode;
}

const CELL = 'px-3 py-1.5';
const FIGURE = `${CELL} text-right tabular-nums`;

function Table({ headers, figures, children }: TableProps) {
  const firstFigure = headers.length - figures;
  return (
    <div className="overflow-x-auto">
      <table className="w-full text-sm">
        <thead>
          <tr className="border-b border-slate-200 text-xs text-slate-500">
            {headers.map((header, index) => (
              <th key={header} scope="col" className={index >= firstFigure ? FIGURE : `${CELL} text-left`}>
                {header}
              </th>
            ))}
          </tr>
        </thead>
        <tbody className="divide-y divide-slate-100">{children}</tbody>
      </table>
    </div>
  );
}

function TaxCells({ item }: { item: Omit<TaxItem, 'rate'> }) {
  return (
    <>
      <td className={FIGURE}>{formatMoney(item.taxableValue)}</td>
      <td className={FIGURE}>{formatMoney(item.igst)}</td>
      <td className={FIGURE}>{formatMoney(item.cgst)}</td>
      <td className={FIGURE}>{formatMoney(item.sgst)}</td>
      <td className={FIGURE}>{formatMoney(item.cess)}</td>
    </>
  );
}

/** A section of documents: one row per tax rate, the first carrying the document's own cells. */
export function DocumentTable({ title, documents, notes = false }: { title: string; documents: ReturnDocument[]; notes?: boolean }) {
  return (
    <Card title={`${title} (${documents.length})`}>
      {documents.length === 0 ? (
        <p className="text-sm text-slate-500">{NONE_IN_PERIOD}</p>
      ) : (
        <Table
          headers={[notes ? 'Note' : 'Invoice', 'Party', 'POS', 'Value', 'Rate', 'Taxable', 'IGST', 'CGST', 'SGST', 'Cess']}
          figures={7}
        >
          {documents.flatMap((document) =>
            document.items.map((item, index) => (
              <tr key={`${document.documentNo}-${item.rate}`}>
                {index === 0 ? (
                  <>
                    <td className={CELL}>
                      <div>{`${document.documentNo} · ${formatDate(document.documentDate)}`}</div>
                      {document.originalInvoiceNo && (
                        <div className="text-xs text-slate-500">{`against ${document.originalInvoiceNo}`}</div>
                      )}
                    </td>
                    <td className={CELL}>
                      <div>{document.partyName}</div>
                      {document.gstin && <div className="text-xs text-slate-500">{document.gstin}</div>}
                    </td>
                    <td className={CELL}>{document.placeOfSupply}</td>
                    <td className={FIGURE}>{formatMoney(document.value)}</td>
                  </>
                ) : (
                  <>
                    <td className={CELL} />
                    <td className={CELL} />
                    <td className={CELL} />
                    <td className={FIGURE} />
                  </>
                )}
                <td className={FIGURE}>{rateText(item.rate)}</td>
                <TaxCells item={item} />
              </tr>
            )),
          )}
        </Table>
      )}
    </Card>
  );
}

export function B2csTable({ rows }: { rows: B2csRow[] }) {
  return (
    <Card title="B2C small (by place of supply and rate, net of credit notes)">
      {rows.length === 0 ? (
        <p className="text-sm text-slate-500">{NONE_IN_PERIOD}</p>
      ) : (
        <Table headers={['POS', 'Supply', 'Rate', 'Taxable', 'IGST', 'CGST', 'SGST', 'Cess']} figures={6}>
          {rows.map((row) => (
            <tr key={`${row.placeOfSupply}-${row.supplyType}-${row.rate}`}>
              <td className={CELL}>{row.placeOfSupply}</td>
              <td className={CELL}>{row.supplyType}</td>
              <td className={FIGURE}>{rateText(row.rate)}</td>
              <TaxCells item={row} />
            </tr>
          ))}
        </Table>
      )}
    </Card>
  );
}

const NIL_SUPPLY_LABELS: Readonly<Record<string, string>> = {
  INTRB2B: 'Inter-state, registered',
  INTRAB2B: 'Intra-state, registered',
  INTRB2C: 'Inter-state, unregistered',
  INTRAB2C: 'Intra-state, unregistered',
};

/** Supplies at 0 %, which no section above lists; shown only in a month that has them. */
export function NilTable({ rows }: { rows: NilRow[] }) {
  if (rows.length === 0) return null;
  return (
    <Card title="Nil-rated, exempt and non-GST supplies">
      <Table headers={['Supply', 'Nil-rated', 'Exempt', 'Non-GST']} figures={3}>
        {rows.map((row) => (
          <tr key={row.supplyType}>
            <td className={CELL}>{NIL_SUPPLY_LABELS[row.supplyType] ?? row.supplyType}</td>
            <td className={FIGURE}>{formatMoney(row.nilRated)}</td>
            <td className={FIGURE}>{formatMoney(row.exempt)}</td>
            <td className={FIGURE}>{formatMoney(row.nonGst)}</td>
          </tr>
        ))}
      </Table>
    </Card>
  );
}

export function HsnTable({ rows }: { rows: HsnRow[] }) {
  return (
    <Card title="HSN summary">
      {rows.length === 0 ? (
        <p className="text-sm text-slate-500">{NONE_IN_PERIOD}</p>
      ) : (
        <Table headers={['HSN', 'UQC', 'Qty', 'Rate', 'Taxable', 'IGST', 'CGST', 'SGST', 'Cess', 'Total']} figures={8}>
          {rows.map((row) => (
            <tr key={`${row.table ?? ''}-${row.hsn}-${row.uqc}-${row.rate}`}>
              <td className={CELL}>{row.hsn === '' ? '—' : row.hsn}</td>
              <td className={CELL}>{row.uqc}</td>
              <td className={FIGURE}>{plainQuantity(row.quantity)}</td>
              <td className={FIGURE}>{rateText(row.rate)}</td>
              <TaxCells item={row} />
              <td className={FIGURE}>{formatMoney(row.totalValue)}</td>
            </tr>
          ))}
        </Table>
      )}
    </Card>
  );
}

export function DocumentsIssued({ series }: { series: IssuedSeries[] }) {
  return (
    <Card title="Documents issued">
      <table className="w-full text-sm">
        <tbody className="divide-y divide-slate-100">
          {series.map((s) => (
            <tr key={`${s.nature}-${s.series}`}>
              <td className={CELL}>{`${s.nature} (${s.series})`}</td>
              <td className={CELL}>{`${s.fromNo} – ${s.toNo}`}</td>
              <td className={`${CELL} text-right`}>{`${s.total} issued · ${s.cancelled} cancelled`}</td>
            </tr>
          ))}
        </tbody>
      </table>
    </Card>
  );
}

const EMPTY = '';

export function Gstr3bSummary({ figures }: { figures: Gstr3b }) {
  const { outwardTaxable: a, outwardNilRated: c, eligibleItc: itc, netBeforeSetOff: net } = figures;
  const rows: Array<{ label: string; cells: string[]; bold?: boolean }> = [
    {
      label: '3.1(a) Outward taxable supplies (net of credit notes)',
      cells: [a.taxableValue, a.igst, a.cgst, a.sgst, a.cess].map(formatMoney),
    },
    { label: '3.1(c) Nil-rated supplies', cells: [formatMoney(c.taxableValue), EMPTY, EMPTY, EMPTY, EMPTY] },
    {
      label: '4 Eligible input tax credit (purchases less debit notes)',
      cells: [EMPTY, ...[itc.igst, itc.cgst, itc.sgst, itc.cess].map(formatMoney)],
    },
    { label: 'Output less input, per head', cells: [EMPTY, ...[net.igst, net.cgst, net.sgst, net.cess].map(formatMoney)], bold: true },
  ];
  const interState = figures.interStateUnregistered;
  return (
    <Card title="GSTR-3B summary">
      <Table headers={['Section', 'Taxable', 'IGST', 'CGST', 'SGST', 'Cess']} figures={5}>
        {rows.map((row) => (
          <tr key={row.label} className={row.bold ? 'font-semibold' : undefined}>
            <td className={CELL}>{row.label}</td>
            {row.cells.map((cell, index) => (
              <td key={index} className={FIGURE}>
                {cell}
              </td>
            ))}
          </tr>
        ))}
      </Table>
      <p className="mt-3 text-xs text-slate-500">{figures.setOffNote}</p>
      {interState.length > 0 && (
        <p className="mt-2 text-xs text-slate-600">
          {'3.2 Inter-state supplies to unregistered persons: ' +
            interState.map((entry) => `${entry.placeOfSupply}: ${formatMoney(entry.taxableValue)}`).join(', ')}
        </p>
      )}
    </Card>
  );
}
