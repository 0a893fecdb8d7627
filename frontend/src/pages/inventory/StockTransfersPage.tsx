import { useState } from 'react';
import { useAuth } from '../../core/auth';
import { formatDate, formatQuantity } from '../../core/format';
import { trimmedOrNull } from '../../core/money';
import { Button, ErrorState, Input, ListPage, LoadingState, Modal, StatusBadge, useSave, WarehouseSelect, type Column } from '../../core/ui';
import { createTransfer, inventoryKeys, STOCK_VIEWS, stepTransfer, useTransfer, useTransfers, type TransferStep } from './api';
import { CELL, FIGURE, LinesTable } from './LinesTable';
import { PickedLines } from './PickedLines';
import { sameWarehouses, transferReady, type DocumentLine } from './documentLines';
import type { StockTransfer } from './types';

const COLUMNS: Column<StockTransfer>[] = [
  { key: 'documentNo', header: 'Transfer no.', render: (row) => <span className="font-semibold">{row.documentNo}</span> },
  { key: 'date', header: 'Date', render: (row) => formatDate(row.transferDate) },
  { key: 'route', header: 'Route', render: (row) => `${row.fromWarehouse} → ${row.toWarehouse}` },
  { key: 'lines', header: 'Lines', align: 'right', render: (row) => String(row.lineCount ?? 0) },
  { key: 'status', header: 'Status', render: (row) => <StatusBadge status={row.status} /> },
];

function NewTransferDialog({ onClose }: { onClose: () => void }) {
  const [from, setFrom] = useState('');
  const [to, setTo] = useState('');
  const [notes, setNotes] = useState('');
  const [lines, setLines] = useState<DocumentLine[]>([]);
  const [idempotencyKey] = useState(() => crypto.randomUUID());
  const save = useSave({
    save: () =>
      createTransfer(
        {
          fromWarehouseId: from,
          toWarehouseId: to,
          notes: trimmedOrNull(notes),
          items: lines.map((line) => ({ batchId: line.batchId, baseQuantity: line.quantity.trim() })),
        },
        idempotencyKey,
      ),
    invalidate: [inventoryKeys.transfers, ...STOCK_VIEWS],
    savedText: 'Transfer created as draft',
    onSaved: onClose,
  });

  return (
    <Modal
      open
      wide
      title="New stock transfer"
      onClose={onClose}
      footer={
        <>
          <Button variant="secondary" onClick={onClose} disabled={save.saving}>
            Cancel
          </Button>
          <Button loading={save.saving} disabled={!transferReady(from, to, lines)} onClick={() => void save.run(undefined)}>
            Create
          </Button>
        </>
      }
    >
      <div className="flex flex-col gap-4">
        <div className="grid gap-3 sm:grid-cols-2">
          <WarehouseSelect
            label="From"
            required
            value={from}
            onChange={(next) => {
              setFrom(next);
              setLines([]);  // the batches belong to the old warehouse
            }}
          />
          <WarehouseSelect label="To" required value={to} onChange={setTo} />
          <Input label="Notes" value={notes} onChange={(event) => setNotes(event.target.value)} className="sm:col-span-2" />
        </div>
        {sameWarehouses(from, to) && <p className="text-sm text-red-700">Choose two different warehouses.</p>}
        <PickedLines warehouseId={from} lines={lines} onLines={setLines} quantityHeader="Quantity" />
      </div>
    </Modal>
  );
}

const STEPS: Array<{ step: TransferStep; label: string; on: string; danger?: boolean }> = [
  { step: 'dispatch', label: 'Dispatch', on: 'DRAFT' },
  { step: 'receive', label: 'Mark received', on: 'DISPATCHED' },
  { step: 'cancel', label: 'Cancel transfer', on: 'DRAFT', danger: true },
];

function TransferDialog({ id, onClose }: { id: string; onClose: () => void }) {
  const { can } = useAuth();
  const transfer = useTransfer(id);
  const step = useSave({
    save: (next: TransferStep) => stepTransfer(id, next),
    invalidate: [inventoryKeys.transfers, ...STOCK_VIEWS],
  });
  const data = transfer.data;
  const steps = data !== undefined && can('STOCK_TRANSFER') ? STEPS.filter((candidate) => candidate.on === data.status) : [];

  return (
    <Modal
      open
      wide
      title={data?.documentNo ?? 'Stock transfer'}
      onClose={onClose}
      footer={
        <>
          {steps.map((candidate) => (
            <Button
              key={candidate.step}
              variant={candidate.danger ? 'danger' : 'primary'}
              disabled={step.saving}
              onClick={() => void step.run(candidate.step)}
            >
              {candidate.label}
            </Button>
          ))}
          <Button variant="secondary" onClick={onClose}>
            Close
          </Button>
        </>
      }
    >
      {transfer.error ? (
        <ErrorState error={transfer.error} onRetry={() => void transfer.refetch()} />
      ) : data === undefined ? (
        <LoadingState />
      ) : (
        <div className="flex flex-col gap-4">
          <p className="flex flex-wrap items-center gap-2 text-sm text-slate-700">
            <StatusBadge status={data.status} />
            <span>{`${data.fromWarehouse} → ${data.toWarehouse} · ${formatDate(data.transferDate)}${data.notes ? ` · ${data.notes}` : ''}`}</span>
          </p>
          {data.status === 'DISPATCHED' && (
            <p className="text-sm text-amber-700">{`In transit: stock has left ${data.fromWarehouse} and is added to ${data.toWarehouse} when received.`}</p>
          )}
          <LinesTable headers={[['Product'], ['Batch'], ['Expiry'], ['Quantity', true]]}>
            {(data.items ?? []).map((item) => (
              <tr key={item.id} className="border-t border-slate-100">
                <td className={CELL}>{item.productName}</td>
                <td className={CELL}>{item.batchNo}</td>
                <td className={CELL}>{formatDate(item.expiryDate)}</td>
                <td className={FIGURE}>{`${formatQuantity(item.baseQuantity)} ${item.baseUnit}`}</td>
              </tr>
            ))}
          </LinesTable>
        </div>
      )}
    </Modal>
  );
}

type Open = { kind: 'new' } | { kind: 'one'; id: string } | null;

/** Batches moved between warehouses: dispatched from one, received at the other. */
export function StockTransfersPage() {
  const { can } = useAuth();
  const transfers = useTransfers();
  const [open, setOpen] = useState<Open>(null);
  const close = () => setOpen(null);
  return (
    <ListPage
      title="Stock transfers"
      description="Move batches between warehouses. Dispatch removes stock from the source; receiving adds it at the destination."
      list={{ query: transfers }}
      columns={COLUMNS}
      rowKey={(row) => row.id}
      newLabel="New transfer"
      onNew={can('STOCK_TRANSFER') ? () => setOpen({ kind: 'new' }) : undefined}
      onRowClick={(row) => setOpen({ kind: 'one', id: row.id })}
      emptyTitle="No stock transfers"
    >
      {open?.kind === 'new' && <NewTransferDialog onClose={close} />}
      {open?.kind === 'one' && <TransferDialog id={open.id} onClose={close} />}
    </ListPage>
  );
}
