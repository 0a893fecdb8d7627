import { Trash2 } from 'lucide-react';
import { useState, type FormEvent } from 'react';
import { Button, Input, Modal, Select, TextArea } from '../../core/ui';
import { productLabel, searchCatalog, type CatalogProduct, type DraftLine, type OfflineCatalog, type OfflineDraft } from '../../offline';
import { cachedMrpTotal, draftProblem, withProduct } from './draftEditorRules';

/** The editable part of a draft, as the dialog hands it back. */
export interface DraftEditorValues {
  warehouseId: string;
  customerId: string;
  customerName: string;
  customerPhone: string;
  notes: string;
  lines: DraftLine[];
}

export interface DraftEditorDialogProps {
  /** The draft to edit; none for a new one. */
  draft: OfflineDraft | undefined;
  catalog: OfflineCatalog;
  defaultWarehouseId: string | undefined;
  /** Saves the checked values; the owner closes the dialog once the store has accepted them. */
  onSave: (values: DraftEditorValues) => void;
  onClose: () => void;
}

export const PENDING_NOTE =
  'Pending draft, not a bill. Prices, GST, stock and batch expiry are checked by the server when the draft is synced, and the bill is only issued when someone reviews and posts it online.';

function startingWarehouse(catalog: OfflineCatalog, defaultWarehouseId: string | undefined): string {
  if (defaultWarehouseId && catalog.warehouses.some((warehouse) => warehouse.id === defaultWarehouseId)) return defaultWarehouseId;
  return catalog.warehouses[0]?.id ?? '';
}

export function DraftEditorDialog({ draft, catalog, defaultWarehouseId, onSave, onClose }: DraftEditorDialogProps) {
  const [warehouseId, setWarehouseId] = useState(() => draft?.warehouseId ?? startingWarehouse(catalog, defaultWarehouseId));
  const [customerId, setCustomerId] = useState(draft?.customerId ?? '');
  const [customerName, setCustomerName] = useState(draft?.customerName ?? '');
  const [customerPhone, setCustomerPhone] = useState(draft?.customerPhone ?? '');
  const [notes, setNotes] = useState(draft?.notes ?? '');
  const [lines, setLines] = useState<DraftLine[]>(() => draft?.lines.map((line) => ({ ...line })) ?? []);
  const [search, setSearch] = useState('');
  const [problem, setProblem] = useState<string | null>(null);

  const matches = searchCatalog(catalog.products, search);
  const total = cachedMrpTotal(lines);

  const addProduct = (product: CatalogProduct) => {
    setLines((current) => withProduct(current, { productId: product.id, name: productLabel(product), quantity: '1', mrp: product.mrp }));
    setSearch('');
  };

  const setQuantity = (productId: string, quantity: string) =>
    setLines((current) => current.map((line) => (line.productId === productId ? { ...line, quantity } : line)));

  const submit = (event: FormEvent<HTMLFormElement>) => {
    event.preventDefault();
    const found = draftProblem(warehouseId, lines);
    setProblem(found);
    if (found !== null) return;
    onSave({ warehouseId, customerId, customerName: customerId === '' ? customerName : '', customerPhone, notes, lines });
  };

  return (
    <Modal
      open
      wide
      title={draft ? 'Edit offline draft' : 'New offline draft'}
      onClose={onClose}
      footer={
        <>
          <Button variant="secondary" onClick={onClose}>
            Cancel
          </Button>
          <Button type="submit" form="offline-draft-form">
            Save draft
          </Button>
        </>
      }
    >
      <form id="offline-draft-form" noValidate onSubmit={submit} className="flex flex-col gap-4">
        <p className="rounded-lg border border-amber-300 bg-amber-50 px-3 py-2 text-sm text-amber-900">{PENDING_NOTE}</p>
        <div className="grid grid-cols-1 gap-4 sm:grid-cols-2">
          <Select label="Warehouse" required value={warehouseId} onChange={(event) => setWarehouseId(event.target.value)}>
            <option value="">Choose…</option>
            {catalog.warehouses.map((warehouse) => (
              <option key={warehouse.id} value={warehouse.id}>
                {warehouse.name}
              </option>
            ))}
          </Select>
          <Select label="Account customer (wholesale)" value={customerId} onChange={(event) => setCustomerId(event.target.value)}>
            <option value="">Walk-in / retail</option>
            {catalog.customers.map((customer) => (
              <option key={customer.id} value={customer.id}>
                {customer.name}
              </option>
            ))}
          </Select>
          {customerId === '' && (
            <Input label="Customer name" maxLength={200} value={customerName} onChange={(event) => setCustomerName(event.target.value)} />
          )}
          <Input label="Customer phone" maxLength={30} value={customerPhone} onChange={(event) => setCustomerPhone(event.target.value)} />
        </div>
        <div className="flex flex-col gap-2">
          <Input
            label="Add product"
            placeholder="Type a product name or code"
            autoComplete="off"
            value={search}
            onChange={(event) => setSearch(event.target.value)}
          />
          {matches.length > 0 && (
            <div className="rounded-lg border border-slate-200">
              <p className="border-b border-slate-100 px-3 py-1.5 text-xs font-semibold text-slate-500 uppercase">Matching products</p>
              <ul aria-label="Matching products">
                {matches.map((product) => (
                  <li key={product.id}>
                    <button
                      type="button"
                      onClick={() => addProduct(product)}
                      className="flex w-full justify-between gap-3 px-3 py-2 text-left text-sm hover:bg-brand-50"
                    >
                      <span>{productLabel(product)}</span>
                      {product.mrp !== null && <span className="text-slate-600 tabular-nums">{`MRP ${product.mrp}`}</span>}
                    </button>
                  </li>
                ))}
              </ul>
            </div>
          )}
        </div>
        <LineTable lines={lines} onQuantity={setQuantity} onRemove={(id) => setLines((current) => current.filter((line) => line.productId !== id))} />
        {total > 0 && (
          <p className="text-sm text-slate-700">{`Reference at cached MRP: ₹${total.toFixed(2)}. Not a price: the server prices the sale.`}</p>
        )}
        <TextArea label="Notes" maxLength={500} value={notes} onChange={(event) => setNotes(event.target.value)} />
        {problem !== null && (
          <p role="alert" className="text-sm text-red-600">
            {problem}
          </p>
        )}
      </form>
    </Modal>
  );
}

function LineTable({
  lines,
  onQuantity,
  onRemove,
}: {
  lines: readonly DraftLine[];
  onQuantity: (productId: string, quantity: string) => void;
  onRemove: (productId: string) => void;
}) {
  if (lines.length === 0) return null;
  return (
    <table className="w-full text-sm">
      <thead>
        <tr className="border-b border-slate-200 text-left text-xs text-slate-500">
          <th className="py-1.5 font-medium">Product</th>
          <th className="w-40 py-1.5 font-medium">Qty (sale pack)</th>
          <th className="w-10" />
        </tr>
      </thead>
      <tbody>
        {lines.map((line) => (
          <tr key={line.productId} className="border-b border-slate-100">
            <td className="py-1.5 pr-3">{line.name}</td>
            <td className="py-1.5">
              <input
                type="number"
                min={0}
                step="any"
                aria-label={`Quantity of ${line.name}`}
                value={line.quantity}
                onChange={(event) => onQuantity(line.productId, event.target.value)}
                className="h-9 w-full rounded-lg border border-slate-300 px-2 text-right tabular-nums focus:border-brand-500 focus:ring-2 focus:ring-brand-200 focus:outline-none"
              />
            </td>
            <td className="py-1.5 text-right">
              <button
                type="button"
                aria-label={`Remove ${line.name}`}
                title={`Remove ${line.name}`}
                onClick={() => onRemove(line.productId)}
                className="rounded-md p-1.5 text-slate-500 hover:bg-red-50 hover:text-red-700"
              >
                <Trash2 aria-hidden="true" className="size-4" />
              </button>
            </td>
          </tr>
        ))}
      </tbody>
    </table>
  );
}
