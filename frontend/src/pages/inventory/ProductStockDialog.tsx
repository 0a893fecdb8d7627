import { useState, type ReactNode } from 'react';
import { useAuth } from '../../core/auth';
import { formatDate, formatMoney, formatQuantity } from '../../core/format';
import { isAboveZero } from '../../core/money';
import { Button, ErrorState, Input, LoadingState, Modal, Select, StatusBadge, useSave } from '../../core/ui';
import { changeBatchStatus, STOCK_VIEWS, useBatches, useProductStock, usePurchaseHistory } from './api';
import { CELL, FIGURE, LinesTable } from './LinesTable';
import { BATCH_STATUS_LABELS, type BatchRow, type BatchStatus, type StockRow } from './types';

const STATUSES = Object.keys(BATCH_STATUS_LABELS) as BatchStatus[];

/** "Apply" needs a reason for any status but ACTIVE. */
export const canApplyStatus = (status: BatchStatus, reason: string) => status === 'ACTIVE' || reason.trim() !== '';

function Section({ title, children }: { title: string; children: ReactNode }) {
  return (
    <section className="flex flex-col gap-2">
      <h3 className="text-sm font-semibold text-ink">{title}</h3>
      {children}
    </section>
  );
}

const cell = CELL;
const number = FIGURE;

function Loaded<T>({ query, empty, children }: { query: { data: T[] | undefined; error: unknown; refetch: () => unknown }; empty: string; children: (rows: T[]) => ReactNode }) {
  if (query.error) return <ErrorState error={query.error} onRetry={() => void query.refetch()} />;
  if (query.data === undefined) return <LoadingState />;
  if (query.data.length === 0) return <p className="text-sm text-slate-500">{empty}</p>;
  return <>{children(query.data)}</>;
}

function StatusForm({ batch, preset, onDone }: { batch: BatchRow; preset: BatchStatus; onDone: () => void }) {
  const [status, setStatus] = useState<BatchStatus>(preset);
  const [reason, setReason] = useState('');
  const save = useSave({
    save: () => changeBatchStatus(batch.id, status, reason.trim() === '' ? null : reason.trim()),
    invalidate: STOCK_VIEWS,
    savedText: 'Batch status updated',
    onSaved: onDone,
  });
  return (
    <div className="flex flex-col gap-3 rounded-lg border border-slate-200 bg-slate-50 p-3" aria-label={`Status of batch ${batch.batchNo}`} role="group">
      <div className="grid gap-3 sm:grid-cols-2">
        <Select label="New status" value={status} onChange={(event) => setStatus(event.target.value as BatchStatus)}>
          {STATUSES.map((code) => (
            <option key={code} value={code}>
              {BATCH_STATUS_LABELS[code]}
            </option>
          ))}
        </Select>
        <Input label="Reason" required={status !== 'ACTIVE'} value={reason} onChange={(event) => setReason(event.target.value)} />
      </div>
      <div className="flex justify-end gap-2">
        <Button variant="secondary" onClick={onDone} disabled={save.saving}>
          Cancel
        </Button>
        <Button loading={save.saving} disabled={!canApplyStatus(status, reason)} onClick={() => void save.run(undefined)}>
          Apply
        </Button>
      </div>
    </div>
  );
}

/** One product's stock by warehouse and batch, its batches with their status, and its recent purchases. */
export function ProductStockDialog({ product, onClose }: { product: StockRow; onClose: () => void }) {
  const { can } = useAuth();
  const stock = useProductStock(product.productId);
  const batches = useBatches(product.productId);
  const purchases = usePurchaseHistory(product.productId);
  const [editing, setEditing] = useState<{ batch: BatchRow; preset: BatchStatus } | null>(null);
  const manage = can('BATCH_MANAGE');

  return (
    <Modal
      open
      wide
      title={product.strength ? `${product.name} ${product.strength}` : product.name}
      onClose={onClose}
      footer={
        <Button variant="secondary" onClick={onClose}>
          Close
        </Button>
      }
    >
      <div className="flex flex-col gap-6">
        <Section title="Stock by batch and warehouse">
          <Loaded query={stock} empty="No stock on hand.">
            {(rows) => (
              <LinesTable headers={[['Warehouse'], ['Batch'], ['Expiry'], ['On hand', true], ['Reserved', true], ['Available', true]]}>
                {rows.map((row) => (
                  <tr key={`${row.warehouseId}-${row.batchId}`} className="border-t border-slate-100">
                    <td className={cell}>{row.warehouse}</td>
                    <td className={cell}>
                      {row.batchNo}
                      {row.status !== 'ACTIVE' && <StatusBadge status={row.status} className="ml-2" />}
                    </td>
                    <td className={cell}>{formatDate(row.expiryDate)}</td>
                    <td className={number}>{formatQuantity(row.onHand)}</td>
                    <td className={number}>{formatQuantity(row.reserved)}</td>
                    <td className={number}>{formatQuantity(row.available)}</td>
                  </tr>
                ))}
              </LinesTable>
            )}
          </Loaded>
        </Section>

        <Section title="Batches">
          <Loaded query={batches} empty="No batches.">
            {(rows) => (
              <>
                <LinesTable
                  headers={[
                    ['Batch'],
                    ['Expiry'],
                    ['MRP', true],
                    [`Landed cost / ${product.baseUnit}`, true],
                    ['On hand', true],
                    ['Status'],
                    ...(manage ? ([['']] as const) : []),
                  ]}
                >
                  {rows.map((batch) => (
                    <tr key={batch.id} className="border-t border-slate-100">
                      <td className={cell}>{batch.batchNo}</td>
                      <td className={cell}>{formatDate(batch.expiryDate)}</td>
                      <td className={number}>{formatMoney(batch.mrp)}</td>
                      <td className={number}>{formatMoney(batch.landedCost)}</td>
                      <td className={number}>{formatQuantity(batch.onHand)}</td>
                      <td className={cell}>
                        <StatusBadge status={batch.status} />
                        {batch.statusReason && <div className="text-xs text-slate-500">{batch.statusReason}</div>}
                      </td>
                      {manage && (
                        <td className={cell}>
                          <Button
                            variant="ghost"
                            size="sm"
                            onClick={() => setEditing({ batch, preset: batch.status === 'ACTIVE' ? 'QUARANTINED' : 'ACTIVE' })}
                          >
                            {batch.status === 'ACTIVE' ? 'Quarantine/block' : 'Release'}
                          </Button>
                        </td>
                      )}
                    </tr>
                  ))}
                </LinesTable>
                {editing !== null && (
                  <StatusForm key={editing.batch.id + editing.preset} batch={editing.batch} preset={editing.preset} onDone={() => setEditing(null)} />
                )}
              </>
            )}
          </Loaded>
        </Section>

        <Section title="Recent purchases">
          <Loaded query={purchases} empty="No posted purchases.">
            {(rows) => (
              <LinesTable headers={[['Date'], ['Supplier'], ['Batch'], ['Qty', true], ['Rate', true], ['MRP', true]]}>
                {rows.map((row, index) => (
                  <tr key={index} className="border-t border-slate-100">
                    <td className={cell}>{formatDate(row.date)}</td>
                    <td className={cell}>{row.supplierName}</td>
                    <td className={cell}>{row.batchNo}</td>
                    <td className={number}>
                      {`${formatQuantity(row.quantity)} ${row.packing}${isAboveZero(row.freeQuantity) ? ` + ${formatQuantity(row.freeQuantity)}` : ''}`}
                    </td>
                    <td className={number}>
                      {`${formatMoney(row.rate)}${isAboveZero(row.discountPct) ? ` −${formatQuantity(row.discountPct)}%` : ''}`}
                    </td>
                    <td className={number}>{formatMoney(row.mrp)}</td>
                  </tr>
                ))}
              </LinesTable>
            )}
          </Loaded>
        </Section>
      </div>
    </Modal>
  );
}
