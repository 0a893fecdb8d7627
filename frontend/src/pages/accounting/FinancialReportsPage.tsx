import { Check, X } from 'lucide-react';
import { useState, type ReactNode } from 'react';
import { formatDate, formatMoney, today } from '../../core/format';
import { formatPaise, paiseOf } from '../../core/money';
import { Button, Card, Input, LoadingState, PageHeader } from '../../core/ui';
import { useBalanceSheet, useProfitAndLoss, useTrialBalance } from './api';
import { codeLabel, moneyOrBlank } from './labels';
import type { BalanceSheet, ProfitAndLoss, StatementRow, TrialBalance } from './types';

type Statement = 'trial' | 'pl' | 'sheet';

const STATEMENTS: { value: Statement; label: string }[] = [
  { value: 'trial', label: 'Trial balance' },
  { value: 'pl', label: 'Profit and loss' },
  { value: 'sheet', label: 'Balance sheet' },
];


function Status({ ok, good, bad }: { ok: boolean; good: string; bad: string }) {
  return (
    <p className={`flex items-center gap-1 text-sm font-medium ${ok ? 'text-green-700' : 'text-red-600'}`}>
      {ok ? <Check aria-hidden="true" className="size-4" /> : <X aria-hidden="true" className="size-4" />}
      {ok ? good : bad}
    </p>
  );
}

function TrialBalanceView({ trial }: { trial: TrialBalance }) {
  return (
    <div className="flex flex-col gap-3">
      <table className="w-full text-left text-sm">
        <thead className="text-xs text-slate-500 uppercase">
          <tr>
            <th className="py-2">Account</th>
            <th className="py-2">Group</th>
            <th className="py-2 text-right">Debit</th>
            <th className="py-2 text-right">Credit</th>
          </tr>
        </thead>
        <tbody className="divide-y divide-slate-100">
          {trial.rows.map((row) => (
            <tr key={row.id}>
              <td className="py-2">{`${row.code} · ${row.name}`}</td>
              <td className="py-2 text-slate-500">{codeLabel(row.accountGroup)}</td>
              <td className="py-2 text-right tabular-nums">{moneyOrBlank(row.debit)}</td>
              <td className="py-2 text-right tabular-nums">{moneyOrBlank(row.credit)}</td>
            </tr>
          ))}
          <tr className="font-bold">
            <td className="py-2">Total</td>
            <td />
            <td className="py-2 text-right tabular-nums">{formatMoney(trial.totalDebit)}</td>
            <td className="py-2 text-right tabular-nums">{formatMoney(trial.totalCredit)}</td>
          </tr>
        </tbody>
      </table>
      <Status ok={trial.balanced} good="Debits equal credits" bad="Debits and credits differ" />
    </div>
  );
}

function Column({ title, rows, extra, total }: { title: string; rows: StatementRow[]; extra?: ReactNode; total: string }) {
  return (
    <section aria-label={title} className="flex flex-col gap-1 text-sm">
      <h3 className="font-semibold">{title}</h3>
      {rows.map((row) => (
        <div key={row.id} className="flex justify-between gap-3">
          <span>{`${row.code} · ${row.name}`}</span>
          <span className="tabular-nums">{formatMoney(row.amount)}</span>
        </div>
      ))}
      {extra}
      <div className="flex justify-between gap-3 border-t border-slate-200 pt-1 font-bold">
        <span>Total</span>
        <span className="tabular-nums">{total}</span>
      </div>
    </section>
  );
}

/** "Net profit ₹…" or, for a negative figure, "Net loss" and its absolute amount. */
export function resultText(word: 'Gross' | 'Net', amount: string): string {
  const paise = paiseOf(amount);
  return `${word} ${paise >= 0n ? 'profit' : 'loss'} ${formatPaise(paise < 0n ? -paise : paise)}`;
}

function ProfitAndLossView({ statement }: { statement: ProfitAndLoss }) {
  const of = (type: string) => statement.rows.filter((row) => row.accountType === type);
  return (
    <div className="flex flex-col gap-4">
      <div className="grid gap-6 md:grid-cols-2">
        <Column title="Income" rows={of('INCOME')} total={formatMoney(statement.totalIncome)} />
        <Column title="Expenses" rows={of('EXPENSE')} total={formatMoney(statement.totalExpense)} />
      </div>
      <p className="text-sm">
        {`${formatDate(statement.from)} – ${formatDate(statement.to)} · ${resultText('Gross', statement.grossProfit)} · ${resultText('Net', statement.netProfit)}`}
      </p>
    </div>
  );
}

function BalanceSheetView({ sheet }: { sheet: BalanceSheet }) {
  const of = (type: string) => sheet.rows.filter((row) => row.accountType === type);
  const liabilitiesSide = formatPaise(paiseOf(sheet.totalLiabilities) + paiseOf(sheet.totalEquity));
  return (
    <div className="flex flex-col gap-4">
      <div className="grid gap-6 md:grid-cols-2">
        <Column
          title="Liabilities and equity"
          rows={[...of('EQUITY'), ...of('LIABILITY')]}
          extra={
            <div className="flex justify-between gap-3">
              <span>Profit and loss account</span>
              <span className="tabular-nums">{formatMoney(sheet.profitAndLoss)}</span>
            </div>
          }
          total={liabilitiesSide}
        />
        <Column title="Assets" rows={of('ASSET')} total={formatMoney(sheet.totalAssets)} />
      </div>
      <Status ok={sheet.balanced} good="Assets equal liabilities and equity" bad="The balance sheet does not balance" />
    </div>
  );
}

/** Trial balance, profit and loss and balance sheet, from the posted vouchers. */
export function FinancialReportsPage() {
  const [statement, setStatement] = useState<Statement>('trial');
  const [from, setFrom] = useState('');
  const [to, setTo] = useState(() => today());
  const trial = useTrialBalance(to, statement === 'trial');
  const pl = useProfitAndLoss(from, to, statement === 'pl');
  const sheet = useBalanceSheet(to, statement === 'sheet');
  let body: ReactNode = <LoadingState />;
  if (statement === 'trial' && trial.data) body = <TrialBalanceView trial={trial.data} />;
  if (statement === 'pl' && pl.data) body = <ProfitAndLossView statement={pl.data} />;
  if (statement === 'sheet' && sheet.data) body = <BalanceSheetView sheet={sheet.data} />;
  return (
    <div className="flex flex-col gap-4">
      <PageHeader title="Financial statements" description="Trial balance, profit and loss and balance sheet, computed from posted vouchers." />
      <Card>
        <div className="mb-4 flex flex-wrap items-end gap-2">
          {STATEMENTS.map((choice) => (
            <Button key={choice.value} variant={choice.value === statement ? 'primary' : 'ghost'} onClick={() => setStatement(choice.value)}>
              {choice.label}
            </Button>
          ))}
          <div className="ml-auto flex items-end gap-2">
            {statement === 'pl' ? (
              <>
                <Input label="From (blank = year start)" type="date" value={from} onChange={(event) => setFrom(event.target.value)} />
                <Input label="To" type="date" value={to} onChange={(event) => setTo(event.target.value)} />
              </>
            ) : (
              <Input label="As of" type="date" value={to} onChange={(event) => setTo(event.target.value)} />
            )}
          </div>
        </div>
        {body}
      </Card>
    </div>
  );
}
