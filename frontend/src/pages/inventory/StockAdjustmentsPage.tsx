import { useState } from 'react';
import { useAuth } from '../../core/auth';
import { formatDate, formatMoney, formatQuantity } from '../../core/format';
import { asText } from '../../core/money';
import { Button, ErrorState, Input, ListPage, LoadingState, Modal, ProductPicker, useSave, WarehouseSelect, type Column } from '../../core/ui';
import { createAdjustment, inventoryKeys, STOCK_VIEWS, useAdjustment, useAdjustments, type AdjustmentRequest } from './api';
import { CELL, FIGURE, LinesTable } from './LinesTable';
import { PickedLines } from './PickedLines';
import { adjustmentReady, openingItem, openingReady, without, type DocumentLine, type OpeningLine } from './documentLines';
import { firstUnderscoreText as typeText } from './codes';
import type { StockAdjustment } from './types';

const COLUMNS: Column<StockAdjustment>[] = [
  { key: 'documentNo', header: 'Document', render: (row) => <span className="font-semibold">{row.documentNo}</span> },
  { key: 'date', header: 'Date', render: (row) => formatDate(row.adjustmentDate) },
  { key: 'type', header: 'Type', render: (row) => typeText(row.adjustmentType) },
  { key: 'warehouse', header: 'Warehouse', render: (row) => row.warehouse },
  { key: 'reason', header: 'Reason', render: (row) => row.reason },
  { key: 'lines', header: 'Lines', align: 'right', render: (row) => String(row.lineCount ?? 0) },
];

/** The posting of either dialog: a fresh key per dialog, the refreshes, the toast. */
function usePostAdjustment(savedText: string, onClose: () => void) {
  const [idempotencyKey] = useState(() => crypto.randomUUID());
  return useSave({
    save: (request: AdjustmentRequest) => createAdjustment(request, idempotencyKey),
    invalidate: [inventoryKeys.adjustments, ...STOCK_VIEWS],
    savedText,
    onSaved: onClose,
  });
}

function Footer({ onClose, saving, ready, onPost }: { onClose: () => void; saving: boolean; ready: boolean; onPost: () => void }) {
  return (
    <>
      <Button variant="secondary" onClick={onClose} disabled={saving}>
        Cancel
      </Button>
      <Button loading={saving} disabled={!ready} onClick={onPost}>
        Post
      </Button>
    </>
  );
}

function NewAdjustmentDialog({ onClose }: { onClose: () => void }) {
  const [warehouseId, setWarehouseId] = useState('');
  const [reason, setReason] = useState('');
  const [lines, setLines] = useState<DocumentLine[]>([]);
  const post = usePostAdjustment('Adjustment posted', onClose);
  const request = (): AdjustmentRequest => ({
    warehouseId,
    adjustmentType: 'ADJUSTMENT',
    reason: reason.trim(),
    items: lines.map((line) => ({ batchId: line.batchId, quantity: line.quantity.trim() })),
  });
  return (
    <Modal
      open
      wide
      title="New stock adjustment"
      onClose={onClose}
      footer={<Footer onClose={onClose} saving={post.saving} ready={adjustmentReady(warehouseId, reason, lines)} onPost={() => void post.run(request())} />}
    >
      <div className="flex flex-col gap-4">
        <p className="text-sm text-slate-600">Positive quantities add stock, negative remove it. Adjustments post immediately and cannot be edited.</p>
        <div className="grid gap-3 sm:grid-cols-2">
          <WarehouseSelect
            required
            value={warehouseId}
            onChange={(next) => {
              setWarehouseId(next);
              setLines([]);
            }}
          />
          <Input label="Reason" required placeholder="Breakage, theft, found stock…" value={reason} onChange={(event) => setReason(event.target.value)} />
        </div>
        <PickedLines warehouseId={warehouseId} lines={lines} onLines={setLines} quantityHeader="Change (+/−)" />
      </div>
    </Modal>
  );
}

const OPENING_INPUT = 'h-9 w-full min-w-20 rounded-lg border border-slate-300 px-2';

function OpeningStockDialog({ onClose }: { onClose: () => void }) {
  const [warehouseId, setWarehouseId] = useState('');
  const [reason, setReason] = useState('Opening stock');
  const [lines, setLines] = useState<OpeningLine[]>([]);
  const post = usePostAdjustment('Opening stock posted', onClose);
  const set = (index: number, field: keyof OpeningLine, value: string) =>
    setLines((current) => current.map((line, at) => (at === index ? { ...line, [field]: value } : line)));
  const request = (): AdjustmentRequest => ({ warehouseId, adjustmentType: 'OPENING', reason: reason.trim(), items: lines.map(openingItem) });
  const field = (index: number, name: keyof OpeningLine, label: string, extra: { type?: string; upper?: boolean } = {}) => (
    <input
      aria-label={`${label} for line ${index + 1}`}
      type={extra.type ?? 'text'}
      className={extra.upper ? `${OPENING_INPUT} uppercase` : OPENING_INPUT}
      value={lines[index]?.[name] ?? ''}
      onChange={(event) => set(index, name, event.target.value)}
    />
  );
  return (
    <Modal
      open
      wide
      title="Enter opening stock"
      onClose={onClose}
      footer={<Footer onClose={onClose} saving={post.saving} ready={openingReady(warehouseId, reason, lines)} onPost={() => void post.run(request())} />}
    >
      <div className="flex flex-col gap-4">
        <p className="text-sm text-slate-600">Creates batches and adds stock (base units, e.g. tablets). MRP is per price unit.</p>
        <div className="grid gap-3 sm:grid-cols-2">
          <WarehouseSelect required value={warehouseId} onChange={setWarehouseId} />
          <Input label="Reason" required value={reason} onChange={(event) => setReason(event.target.value)} />
        </div>
        {lines.length > 0 && (
          <div className="overflow-x-auto rounded-lg border border-slate-200">
            <table className="w-full text-sm">
              <thead className="bg-slate-50 text-left text-xs text-slate-600">
                <tr>
                  {['Product', 'Batch', 'Expiry', 'MRP', 'Cost / unit', 'Qty'].map((header) => (
                    <th key={header} className="px-2 py-2">
                      {header}
                    </th>
                  ))}
                  <th className="px-2 py-2">
                    <span className="sr-only">Remove</span>
                  </th>
                </tr>
              </thead>
              <tbody>
                {lines.map((line, index) => (
                  <tr key={index} className="border-t border-slate-100">
                    <td className="px-2 py-2">{line.productName}</td>
                    <td className="px-2 py-2">{field(index, 'batchNo', 'Batch', { upper: true })}</td>
                    <td className="px-2 py-2">{field(index, 'expiryDate', 'Expiry', { type: 'date' })}</td>
                    <td className="px-2 py-2">{field(index, 'mrp', 'MRP')}</td>
                    <td className="px-2 py-2">{field(index, 'unitCost', 'Cost / unit')}</td>
                    <td className="px-2 py-2">{field(index, 'quantity', 'Qty')}</td>
                    <td className="px-2 py-2 text-right">
                      <Button variant="ghost" size="sm" onClick={() => setLines((current) => without(current, index))}>
                        Remove line
                      </Button>
                    </td>
                  </tr>
                ))}
              </tbody>
            </table>
          </div>
        )}
        <ProductPicker
          label="Add product"
          value={null}
          onChange={(product) => {
            if (product === null) return;
            const name = product.strength ? `${product.name} ${product.strength}` : product.name;
            setLines((current) => [
              ...current,
              { productId: product.id, productName: name, batchNo: '', expiryDate: '', mrp: asText(product.mrp), unitCost: '', quantity: '' },
            ]);
          }}
        />
      </div>
    </Modal>
  );
}

function AdjustmentDialog({ id, onClose }: { id: string; onClose: () => void }) {
  const adjustment = useAdjustment(id);
  const data = adjustment.data;
  return (
    <Modal
      open
      wide
      title={data?.documentNo ?? 'Adjustment'}
      onClose={onClose}
      footer={
        <Button variant="secondary" onClick={onClose}>
          Close
        </Button>
      }
    >
      {adjustment.error ? (
        <ErrorState error={adjustment.error} onRetry={() => void adjustment.refetch()} />
      ) : data === undefined ? (
        <LoadingState />
      ) : (
        <div className="flex flex-col gap-4">
          <p className="text-sm text-slate-700">{`${typeText(data.adjustmentType)} · ${data.warehouse} · ${formatDate(data.adjustmentDate)} · ${data.reason}`}</p>
          <LinesTable headers={[['Product'], ['Batch'], ['Expiry'], ['Quantity', true], ['Unit cost', true]]}>
            {(data.items ?? []).map((item) => (
              <tr key={item.id} className="border-t border-slate-100">
                <td className={CELL}>{item.productName}</td>
                <td className={CELL}>{item.batchNo}</td>
                <td className={CELL}>{formatDate(item.expiryDate)}</td>
                <td className={FIGURE}>{formatQuantity(item.quantity)}</td>
                <td className={FIGURE}>{formatMoney(item.unitCost)}</td>
              </tr>
            ))}
          </LinesTable>
        </div>
      )}
    </Modal>
  );
}

type Open = { kind: 'new' } | { kind: 'opening' } | { kind: 'one'; id: string } | null;

/** Opening stock, write-offs and corrections, posted at once. */
export function StockAdjustmentsPage() {
  const { can } = useAuth();
  const adjustments = useAdjustments();
  const [open, setOpen] = useState<Open>(null);
  const close = () => setOpen(null);
  const mayAdjust = can('STOCK_ADJUSTMENT');
  return (
    <ListPage
      title="Stock adjustments"
      description="Opening stock, write-offs and corrections. Every adjustment is permanent and appears in the stock ledger."
      list={{ query: adjustments }}
      columns={COLUMNS}
      rowKey={(row) => row.id}
      actions={
        mayAdjust ? (
          <Button variant="secondary" onClick={() => setOpen({ kind: 'opening' })}>
            Opening stock
          </Button>
        ) : undefined
      }
      newLabel="New adjustment"
      onNew={mayAdjust ? () => setOpen({ kind: 'new' }) : undefined}
      onRowClick={(row) => setOpen({ kind: 'one', id: row.id })}
      emptyTitle="No stock adjustments"
    >
      {open?.kind === 'new' && <NewAdjustmentDialog onClose={close} />}
      {open?.kind === 'opening' && <OpeningStockDialog onClose={close} />}
      {open?.kind === 'one' && <AdjustmentDialog id={open.id} onClose={close} />}
    </ListPage>
  );
}
