import { useState } from 'react';
import { formatDate, formatQuantity } from '../../../core/format';
import { Button, LoadingState, Modal, useSave } from '../../../core/ui';
import { purchaseInvoiceKeys } from '../invoices/api';
import { SupplierSelect } from '../SupplierSelect';
import { makeClaims, purchaseReturnKeys, useClaimable, type ClaimableRow, type ClaimRequest } from './api';
import { canMakeClaims, claimsRecordedText, startingClaim, toClaimRequest, type ClaimInput } from './claims';
import { STOCK_VIEW_KEYS } from '../stockViews';

export const NOTHING_TO_CLAIM = 'Nothing to claim from this supplier.';
const CELL = 'px-2 py-1.5 align-middle';

function ClaimTable({
  rows,
  inputs,
  onChange,
}: {
  rows: ClaimableRow[];
  inputs: ClaimInput[];
  onChange: (index: number, change: Partial<ClaimInput>) => void;
}) {
  if (rows.length === 0) return <p className="py-4 text-center text-sm text-slate-500">{NOTHING_TO_CLAIM}</p>;
  return (
    <div className="relative overflow-x-auto">
      <table className="w-full text-sm">
        <thead className="text-left text-xs text-slate-500">
          <tr>
            <th className={CELL}>
              <span className="sr-only">Claim</span>
            </th>
            <th className={CELL}>Purchase</th>
            <th className={CELL}>Product</th>
            <th className={CELL}>Batch</th>
            <th className={CELL}>Expiry</th>
            <th className={CELL}>Warehouse</th>
            <th className={`${CELL} text-right`}>In stock</th>
            <th className={`${CELL} text-right`}>Returnable</th>
            <th className={CELL}>Reason</th>
            <th className={CELL}>Quantity</th>
          </tr>
        </thead>
        <tbody>
          {rows.map((row, index) => {
            const input = inputs[index] ?? startingClaim(row);
            const what = `${row.productName} batch ${row.batchNo}`;
            return (
              <tr key={`${row.purchaseInvoiceItemId}-${row.warehouseCode}-${index}`} className="border-t border-slate-100">
                <td className={CELL}>
                  <input
                    type="checkbox"
                    aria-label={`Claim ${what}`}
                    checked={input.ticked}
                    onChange={(event) => onChange(index, { ticked: event.target.checked })}
                    className="size-4 accent-brand-500"
                  />
                </td>
                <td className={CELL}>{row.purchaseInvoiceNo}</td>
                <td className={CELL}>{row.productName}</td>
                <td className={CELL}>{row.batchNo}</td>
                <td className={CELL}>{formatDate(row.expiryDate)}</td>
                <td className={CELL}>{row.warehouseCode}</td>
                <td className={`${CELL} text-right tabular-nums`}>{formatQuantity(row.inStock)}</td>
                <td className={`${CELL} text-right tabular-nums`}>{formatQuantity(row.returnable)}</td>
                <td className={CELL}>{row.reason}</td>
                <td className={CELL}>
                  <input
                    aria-label={`Quantity for ${what}`}
                    inputMode="decimal"
                    autoComplete="off"
                    value={input.quantity}
                    onChange={(event) => onChange(index, { quantity: event.target.value })}
                    className="h-9 w-24 rounded-lg border border-slate-300 px-2 text-right text-sm tabular-nums"
                  />
                </td>
              </tr>
            );
          })}
        </tbody>
      </table>
    </div>
  );
}

/** Sends expired, near-expiry and damaged batches back to their supplier, one return per invoice. */
export function ClaimExpiredStockDialog({ onClose }: { onClose: () => void }) {
  const [supplierId, setSupplierId] = useState('');
  const claimable = useClaimable(supplierId);
  const rows = claimable.data;
  const [inputs, setInputs] = useState<ClaimInput[]>([]);
  // A new answer (another supplier, or the same one read again) starts its rows afresh.
  const [seenRows, setSeenRows] = useState<ClaimableRow[] | undefined>(undefined);
  if (rows !== seenRows) {
    setSeenRows(rows);
    setInputs(rows?.map(startingClaim) ?? []);
  }
  // One key for this dialog: a retry after a lost answer makes the claims once.
  const [idempotencyKey] = useState(() => crypto.randomUUID());
  const claim = useSave({
    save: (request: ClaimRequest) => makeClaims(request, idempotencyKey),
    invalidate: [purchaseReturnKeys.all, purchaseInvoiceKeys.all, ...STOCK_VIEW_KEYS],
    savedText: (answer) => claimsRecordedText(answer.returns.length),
    onSaved: onClose,
  });

  const ready = supplierId !== '' && rows !== undefined && canMakeClaims(inputs);
  const submit = () => {
    if (rows !== undefined) void claim.run(toClaimRequest(supplierId, rows, inputs));
  };

  return (
    <Modal
      open
      wide
      title="Claim expired stock"
      onClose={() => {
        if (!claim.saving) onClose();
      }}
      footer={
        <>
          <Button variant="secondary" disabled={claim.saving} onClick={onClose}>
            Cancel
          </Button>
          <Button loading={claim.saving} disabled={!ready} onClick={submit}>
            Make claims
          </Button>
        </>
      }
    >
      <div className="flex flex-col gap-4">
        <SupplierSelect className="max-w-sm" value={supplierId} onChange={setSupplierId} />
        {supplierId !== '' &&
          (claimable.error ? (
            <p role="alert" className="text-sm text-red-600">
              {claimable.error.message}
            </p>
          ) : rows === undefined ? (
            <LoadingState />
          ) : (
            <ClaimTable
              rows={rows}
              inputs={inputs}
              onChange={(index, change) =>
                setInputs((current) => current.map((input, at) => (at === index ? { ...input, ...change } : input)))
              }
            />
          ))}
      </div>
    </Modal>
  );
}
