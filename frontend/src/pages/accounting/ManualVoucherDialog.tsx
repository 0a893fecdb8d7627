import { Plus, X } from 'lucide-react';
import { useState } from 'react';
import { today } from '../../core/format';
import { Button, Input, Modal, Select, useSave } from '../../core/ui';
import { postVoucher, postingKeys, useAccounts } from './api';
import { MANUAL_VOUCHER_TYPES } from './labels';
import { emptyLine, toVoucherRequest, voucherTotals, withAmount, type ManualLine } from './voucherTotals';
import { formatMoney } from '../../core/format';

/** A manual voucher, checked for balance in whole paise before it is sent. */
export function ManualVoucherDialog({ onClose }: { onClose: () => void }) {
  const accounts = useAccounts().data ?? [];
  const offered = accounts.filter((account) => !account.isControl && account.status === 'ACTIVE');
  const [voucherType, setVoucherType] = useState('JOURNAL');
  const [voucherDate, setVoucherDate] = useState(today());
  const [narration, setNarration] = useState('');
  const [lines, setLines] = useState<ManualLine[]>([emptyLine(), emptyLine()]);
  const totals = voucherTotals(lines);
  const posting = useSave({
    save: () => postVoucher(toVoucherRequest(voucherType, voucherDate, narration, lines)),
    invalidate: postingKeys,
    savedText: 'Voucher posted',
    onSaved: onClose,
  });
  const change = (index: number, update: (line: ManualLine) => ManualLine) =>
    setLines((current) => current.map((line, at) => (at === index ? update(line) : line)));

  return (
    <Modal
      open
      wide
      title="Manual voucher"
      onClose={onClose}
      footer={
        <div className="flex w-full items-center justify-between gap-3">
          <p className="text-sm tabular-nums">
            {`Debit ${formatMoney(totals.debit)} · Credit ${formatMoney(totals.credit)}`}
            {!totals.balanced && <span className="text-red-600"> · not balanced</span>}
          </p>
          <div className="flex gap-2">
            <Button variant="ghost" onClick={onClose}>
              Cancel
            </Button>
            <Button
              disabled={!totals.balanced || narration.trim() === ''}
              loading={posting.saving}
              onClick={() => void posting.run(undefined)}
            >
              Post voucher
            </Button>
          </div>
        </div>
      }
    >
      <div className="flex flex-col gap-4">
        <div className="grid gap-3 sm:grid-cols-3">
          <Select label="Type" value={voucherType} onChange={(event) => setVoucherType(event.target.value)}>
            {MANUAL_VOUCHER_TYPES.map((type) => (
              <option key={type.value} value={type.value}>
                {type.label}
              </option>
            ))}
          </Select>
          <Input label="Date" type="date" max={today()} value={voucherDate} onChange={(event) => setVoucherDate(event.target.value)} />
          <Input label="Narration" required value={narration} onChange={(event) => setNarration(event.target.value)} />
        </div>
        <table className="w-full text-left text-sm">
          <thead className="text-xs text-slate-500 uppercase">
            <tr>
              <th className="py-1">Account</th>
              <th className="py-1">Debit</th>
              <th className="py-1">Credit</th>
              <th className="py-1">Line note</th>
              <th />
            </tr>
          </thead>
          <tbody>
            {lines.map((line, index) => (
              <tr key={index} className="align-top">
                <td className="py-1 pr-2">
                  <select
                    aria-label={`Account of line ${index + 1}`}
                    className="h-10 w-full rounded-lg border border-slate-300 bg-white px-2 text-sm"
                    value={line.accountId}
                    onChange={(event) => change(index, (current) => ({ ...current, accountId: event.target.value }))}
                  >
                    <option value="">Select…</option>
                    {offered.map((account) => (
                      <option key={account.id} value={account.id}>{`${account.code} · ${account.name}`}</option>
                    ))}
                  </select>
                </td>
                {(['debit', 'credit'] as const).map((side) => (
                  <td key={side} className="py-1 pr-2">
                    <input
                      aria-label={`${side === 'debit' ? 'Debit' : 'Credit'} of line ${index + 1}`}
                      inputMode="decimal"
                      className="h-10 w-28 rounded-lg border border-slate-300 px-2 text-right text-sm tabular-nums"
                      value={line[side]}
                      onChange={(event) => change(index, (current) => withAmount(current, side, event.target.value))}
                    />
                  </td>
                ))}
                <td className="py-1 pr-2">
                  <input
                    aria-label={`Line note of line ${index + 1}`}
                    className="h-10 w-full rounded-lg border border-slate-300 px-2 text-sm"
                    value={line.narration}
                    onChange={(event) => change(index, (current) => ({ ...current, narration: event.target.value }))}
                  />
                </td>
                <td className="py-1">
                  {lines.length > 2 && (
                    <Button
                      variant="ghost"
                      size="sm"
                      aria-label="Remove line"
                      onClick={() => setLines((current) => current.filter((_, at) => at !== index))}
                    >
                      <X aria-hidden="true" className="size-4" />
                    </Button>
                  )}
                </td>
              </tr>
            ))}
          </tbody>
        </table>
        <div>
          <Button variant="ghost" size="sm" onClick={() => setLines((current) => [...current, emptyLine()])}>
            <Plus aria-hidden="true" className="size-4" />
            Add line
          </Button>
        </div>
        <p className="text-xs text-slate-500">
          Debtors, creditors, stock, sales and GST accounts are maintained by invoices, returns, receipts and payments, so they
          are not offered here.
        </p>
      </div>
    </Modal>
  );
}
