import { useState } from 'react';
import { useAuth } from '../../core/auth';
import { formatDate, formatMoney } from '../../core/format';
import { Button, Input, LoadingState, Modal, useSave } from '../../core/ui';
import { postingKeys, reverseVoucher, useVoucher } from './api';
import { codeLabel, joined, moneyOrBlank } from './labels';
import type { Voucher } from './types';


/** Manual, not itself a reversal, still posted. */
export const isReversible = (voucher: Voucher) =>
  voucher.sourceType === null && voucher.reversalOf === null && voucher.status === 'POSTED';

function VoucherBody({ voucher }: { voucher: Voucher }) {
  return (
    <div className="flex flex-col gap-3 text-sm">
      <p className="text-slate-700">{joined(formatDate(voucher.voucherDate), voucher.branchCode, voucher.narration)}</p>
      {voucher.sourceType !== null && (
        <p className="text-slate-600">{`Posted automatically from ${codeLabel(voucher.sourceType)}; correct it through that document.`}</p>
      )}
      {voucher.reversedByNo !== null && <p className="text-amber-700">{`Reversed by ${voucher.reversedByNo}`}</p>}
      {voucher.reversalOfNo !== null && <p className="text-slate-600">{`Reverses ${voucher.reversalOfNo}`}</p>}
      <table className="w-full text-left">
        <thead className="text-xs text-slate-500 uppercase">
          <tr>
            <th className="py-2">Account</th>
            <th className="py-2">Party / narration</th>
            <th className="py-2 text-right">Debit</th>
            <th className="py-2 text-right">Credit</th>
          </tr>
        </thead>
        <tbody className="divide-y divide-slate-100">
          {voucher.lines.map((line) => (
            <tr key={line.lineNo}>
              <td className="py-2">{`${line.accountCode} · ${line.accountName}`}</td>
              <td className="py-2 text-slate-600">{joined(line.partyName, line.narration)}</td>
              <td className="py-2 text-right tabular-nums">{moneyOrBlank(line.debit)}</td>
              <td className="py-2 text-right tabular-nums">{moneyOrBlank(line.credit)}</td>
            </tr>
          ))}
          <tr className="font-bold">
            <td className="py-2">Total</td>
            <td />
            <td className="py-2 text-right tabular-nums">{formatMoney(voucher.totalAmount)}</td>
            <td className="py-2 text-right tabular-nums">{formatMoney(voucher.totalAmount)}</td>
          </tr>
        </tbody>
      </table>
    </div>
  );
}

function ReverseFooter({ voucher, onReversed }: { voucher: Voucher; onReversed: (id: string) => void }) {
  const [asking, setAsking] = useState(false);
  const [reason, setReason] = useState('');
  const reversal = useSave({
    save: () => reverseVoucher(voucher.id, reason),
    invalidate: postingKeys,
    savedText: 'Voucher reversed',
    onSaved: onReversed,
  });
  if (!asking) {
    return (
      <Button variant="secondary" onClick={() => setAsking(true)}>
        Reverse…
      </Button>
    );
  }
  return (
    <div className="flex w-full items-end gap-2">
      <Input
        label="Reason"
        className="flex-1"
        placeholder="Reason for reversal"
        value={reason}
        onChange={(event) => setReason(event.target.value)}
      />
      <Button variant="danger" disabled={reason.trim() === ''} loading={reversal.saving} onClick={() => void reversal.run(undefined)}>
        Post reversal
      </Button>
    </div>
  );
}

export interface VoucherDialogProps {
  voucherId: string;
  onClose: () => void;
  /** From the day book: shows another voucher (the reversal just posted). Without it, a reversal closes the dialog. */
  onOpenVoucher?: ((id: string) => void) | undefined;
}

/** One voucher with its lines, and the reversal of a manual one. */
export function VoucherDialog({ voucherId, onClose, onOpenVoucher }: VoucherDialogProps) {
  const { can } = useAuth();
  const voucher = useVoucher(voucherId).data;
  const reversible = voucher !== undefined && isReversible(voucher) && can('ACCOUNTING_POST');
  return (
    <Modal
      open
      wide
      onClose={onClose}
      title={voucher === undefined ? 'Voucher' : `${codeLabel(voucher.voucherType)} ${voucher.voucherNo}`}
      footer={
        reversible ? (
          <ReverseFooter key={voucher.id} voucher={voucher} onReversed={(id) => (onOpenVoucher ? onOpenVoucher(id) : onClose())} />
        ) : undefined
      }
    >
      {voucher === undefined ? <LoadingState /> : <VoucherBody voucher={voucher} />}
    </Modal>
  );
}
