import type { ReactNode } from 'react';
import { formatDate, formatMoney } from '../../../core/format';
import { Card } from '../../../core/ui';
import type { SalesInvoice } from '../types';

function Rows({ children, empty }: { children: ReactNode[]; empty: boolean }) {
  if (empty) return <p className="text-sm text-slate-500">None</p>;
  return <ul className="divide-y divide-slate-100 text-sm">{children}</ul>;
}

function Row({ text, amount }: { text: string; amount: string }) {
  return (
    <li className="flex justify-between gap-4 py-1.5">
      <span className="min-w-0">{text}</span>
      <span className="tabular-nums">{amount}</span>
    </li>
  );
}

/** Receipts applied to the invoice and credit notes issued against it. */
export function SettlementCards({ invoice }: { invoice: SalesInvoice }) {
  const payments = invoice.payments ?? [];
  const returns = invoice.returns ?? [];
  if (payments.length === 0 && returns.length === 0) return null;
  return (
    <div className="grid grid-cols-1 gap-4 md:grid-cols-2">
      <Card title="Payments">
        <Rows empty={payments.length === 0}>
          {payments.map((payment) => (
            <Row
              key={payment.receiptId}
              text={`${payment.receiptNo} · ${payment.mode}${payment.referenceNo ? ` · ${payment.referenceNo}` : ''} · ${formatDate(payment.receiptDate)}`}
              amount={formatMoney(payment.amount)}
            />
          ))}
        </Rows>
      </Card>
      <Card title="Returns / credit notes">
        <Rows empty={returns.length === 0}>
          {returns.map((entry) => (
            <Row
              key={entry.id}
              text={`${entry.documentNo} · ${entry.creditNoteNo ?? '—'} · ${formatDate(entry.returnDate)}`}
              amount={formatMoney(entry.totalAmount)}
            />
          ))}
        </Rows>
      </Card>
    </div>
  );
}
