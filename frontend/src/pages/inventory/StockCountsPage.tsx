import { useState } from 'react';
import { useAuth } from '../../core/auth';
import { formatDate, formatQuantity } from '../../core/format';
import { exactUnits } from '../../core/money';
import { Button, ErrorState, ListPage, LoadingState, Modal, ProductPicker, StatusBadge, useSave, WarehouseSelect, type Column, type ProductPick } from '../../core/ui';
import { inventoryKeys, openCount, saveCounts, STOCK_VIEWS, stepCount, useCount, useCounts, type CountStep } from './api';
import { countDifference, shownCount, unsavedEntries, type CountDrafts } from './countSheet';
import { LinesTable } from './LinesTable';
import type { StockCount } from './types';

const COLUMNS: Column<StockCount>[] = [
  { key: 'documentNo', header: 'Count no.', render: (row) => <span className="font-semibold">{row.documentNo}</span> },
  { key: 'date', header: 'Date', render: (row) => formatDate(row.countDate) },
  { key: 'warehouse', header: 'Warehouse', render: (row) => row.warehouse },
  { key: 'lines', header: 'Batches', align: 'right', render: (row) => String(row.lineCount ?? 0) },
  { key: 'status', header: 'Status', render: (row) => <StatusBadge status={row.status} /> },
];

function StartCountDialog({ onClose, onOpened }: { onClose: () => void; onOpened: (id: string) => void }) {
  const [warehouseId, setWarehouseId] = useState('');
  const [product, setProduct] = useState<ProductPick | null>(null);
  const save = useSave({
    save: () => openCount(warehouseId, product?.id ?? null),
    invalidate: [inventoryKeys.counts],
    savedText: 'Count sheet opened',
    onSaved: (opened) => onOpened(opened.id),
  });
  return (
    <Modal
      open
      title="Start a stock count"
      onClose={onClose}
      footer={
        <>
          <Button variant="secondary" onClick={onClose} disabled={save.saving}>
            Cancel
          </Button>
          <Button loading={save.saving} disabled={warehouseId === ''} onClick={() => void save.run(undefined)}>
            Open count sheet
          </Button>
        </>
      }
    >
      <div className="flex flex-col gap-3">
        <WarehouseSelect required value={warehouseId} onChange={setWarehouseId} />
        <ProductPicker label="Only this product (optional)" value={product} onChange={setProduct} />
        <p className="text-sm text-slate-600">The sheet lists every batch with stock in the warehouse and snapshots the system quantity now.</p>
      </div>
    </Modal>
  );
}

function Difference({ value }: { value: string | null }) {
  if (value === null) return <>—</>;
  const units = exactUnits(value) ?? 0n;
  const tone = units < 0n ? 'text-red-700' : units > 0n ? 'text-green-700' : undefined;
  return <span className={tone}>{formatQuantity(value)}</span>;
}

function CountSheet({ id, onClose }: { id: string; onClose: () => void }) {
  const { can } = useAuth();
  const sheet = useCount(id);
  const [drafts, setDrafts] = useState<CountDrafts>({});
  const done = () => setDrafts({});
  const sheetKey = inventoryKeys.count(id);
  const save = useSave({
    save: () => saveCounts(id, unsavedEntries(drafts)),
    invalidate: [sheetKey],
    savedText: 'Counts saved',
    onSaved: done,
  });
  const step = useSave({
    save: (next: CountStep) => stepCount(id, next),
    invalidate: [inventoryKeys.counts, inventoryKeys.adjustments, ...STOCK_VIEWS],
    onSaved: done,
  });
  const data = sheet.data;
  const editable = data?.status === 'OPEN' && can('STOCK_COUNT');
  const unsaved = unsavedEntries(drafts).length > 0;
  const busy = save.saving || step.saving;

  return (
    <Modal
      open
      wide
      title={data?.documentNo ?? 'Stock count'}
      onClose={onClose}
      footer={
        <>
          {editable && (
            <>
              <Button variant="secondary" loading={save.saving} disabled={!unsaved || busy} onClick={() => void save.run(undefined)}>
                Save counts
              </Button>
              <span title={unsaved ? 'Save counts first' : undefined}>
                <Button disabled={unsaved || busy} onClick={() => void step.run('post')}>
                  Post count
                </Button>
              </span>
              <Button variant="danger" disabled={busy} onClick={() => void step.run('cancel')}>
                Cancel count
              </Button>
            </>
          )}
          <Button variant="secondary" onClick={onClose}>
            Close
          </Button>
        </>
      }
    >
      {sheet.error ? (
        <ErrorState error={sheet.error} onRetry={() => void sheet.refetch()} />
      ) : data === undefined ? (
        <LoadingState />
      ) : (
        <div className="flex flex-col gap-4">
          <p className="flex flex-wrap items-center gap-2 text-sm text-slate-700">
            <StatusBadge status={data.status} />
            <span>{`${data.warehouse} · ${formatDate(data.countDate)}. Posting sets stock to the counted quantity; differences are recorded as a stock-count adjustment.`}</span>
          </p>
          <LinesTable headers={[['Product'], ['Batch'], ['Expiry'], ['System (at start)', true], ['Counted', true], ['Difference', true]]}>
            {(data.items ?? []).map((item) => (
              <tr key={item.batchId} className="border-t border-slate-100">
                <td className="px-3 py-2">{item.productName}</td>
                <td className="px-3 py-2">{item.batchNo}</td>
                <td className="px-3 py-2">{formatDate(item.expiryDate)}</td>
                <td className="px-3 py-2 text-right tabular-nums">{formatQuantity(item.systemQuantity)}</td>
                <td className="px-3 py-2 text-right tabular-nums">
                  {editable ? (
                    <input
                      aria-label={`Counted quantity for ${item.batchNo}`}
                      inputMode="decimal"
                      className="h-9 w-28 rounded-lg border border-slate-300 px-2 text-right tabular-nums"
                      value={shownCount(item, drafts)}
                      onChange={(event) => setDrafts((current) => ({ ...current, [item.batchId]: event.target.value }))}
                    />
                  ) : (
                    formatQuantity(item.countedQuantity)
                  )}
                </td>
                <td className="px-3 py-2 text-right tabular-nums">
                  <Difference value={countDifference(item, drafts)} />
                </td>
              </tr>
            ))}
          </LinesTable>
        </div>
      )}
    </Modal>
  );
}

type Open = { kind: 'new' } | { kind: 'sheet'; id: string } | null;

/** Physical stock verification on count sheets. */
export function StockCountsPage() {
  const { can } = useAuth();
  const counts = useCounts();
  const [open, setOpen] = useState<Open>(null);
  const close = () => setOpen(null);
  return (
    <ListPage
      title="Stock counts"
      description="Physical stock verification."
      list={{ query: counts }}
      columns={COLUMNS}
      rowKey={(row) => row.id}
      newLabel="New count"
      onNew={can('STOCK_COUNT') ? () => setOpen({ kind: 'new' }) : undefined}
      onRowClick={(row) => setOpen({ kind: 'sheet', id: row.id })}
      emptyTitle="No stock counts"
    >
      {open?.kind === 'new' && <StartCountDialog onClose={close} onOpened={(id) => setOpen({ kind: 'sheet', id })} />}
      {open?.kind === 'sheet' && <CountSheet id={open.id} onClose={close} />}
    </ListPage>
  );
}
