import { useQueryClient } from '@tanstack/react-query';
import { useEffect, useEffectEvent, useRef, useState } from 'react';
import { useNavigate } from 'react-router';
import { useAuth } from '../../core/auth';
import { formatMoney, today } from '../../core/format';
import {
  Button,
  Card,
  ErrorState,
  LoadingState,
  PageHeader,
  Select,
  TextArea,
  useLookups,
  useSave,
  type ProductPick,
} from '../../core/ui';
import { BillTable } from './BillTable';
import { editorKeyAction } from './editorKeys';
import { HeaderCard } from './HeaderCard';
import {
  BILL_WRITE_KEYS,
  cancelSalesInvoice,
  createSalesInvoice,
  salesInvoiceKeys,
  updateSalesInvoice,
} from './invoices/api';
import { ItemsCard } from './ItemsCard';
import { loadBillProduct } from './loadPackings';
import { PaymentCard } from './PaymentCard';
import { PrescriberFields } from './PrescriberFields';
import {
  asksPrescriber,
  compareMoney,
  headerFromDraft,
  isReady,
  isRetailShort,
  linesFromDraft,
  newHeader,
  newLine,
  newPaymentRow,
  numberOf,
  paidAmount,
  toSalesRequest,
  type EditorHeader,
  type EditorLine,
  type PaymentRow,
  type SalesRequest,
} from './salesRequest';
import type { InvoiceType, SalesInvoice } from './types';
import { useSalesPreview } from './useSalesPreview';

export const NO_POST_RIGHTS_TEXT = 'You can save drafts; a user with posting rights must post them.';
const RETAIL_PATH = '/sales/pos';
const WHOLESALE_PATH = '/sales/invoices/new';

/** A new bill handed from one bill-type route to the other. */
export interface CarriedBill {
  header: EditorHeader;
  lines: EditorLine[];
  payments: PaymentRow[];
  idempotencyKey: string;
}

export interface SalesInvoiceEditorProps {
  /** The reopened draft; null for a new bill. */
  draft: SalesInvoice | null;
  /** For a new bill: the type its route stands for. */
  routeType: InvoiceType;
  /** A new bill carried over from the other bill type. */
  carried?: CarriedBill | null | undefined;
}

function texts(draft: SalesInvoice | null, retail: boolean) {
  const title = draft !== null ? 'Draft sales invoice' : retail ? 'Retail bill (POS)' : 'New wholesale invoice';
  const description = retail
    ? 'MRP-inclusive counter sale. The customer pays in full at the counter.'
    : 'Credit or cash sale to a registered customer. Batches are picked first-expiry-first.';
  return { title, description };
}

// A counter bill is priced at MRP by the service: overrides it has no field for must not travel.
const withoutRetailOverrides = (line: EditorLine): EditorLine => ({ ...line, rate: '', freeQuantity: '' });

function CreditPosition({ bill, total, paid }: { bill: SalesInvoice; total: number; paid: number }) {
  const available = numberOf(String(bill.creditAvailable ?? '')) ?? 0;
  const short = compareMoney(available, total - paid) < 0;
  return (
    <p className="text-sm text-slate-700">
      {`Balance ${formatMoney(bill.customerBalance)} · credit limit ${formatMoney(bill.creditLimit)} · `}
      <span className={short ? 'font-medium text-red-600' : undefined}>{`available ${formatMoney(bill.creditAvailable)}`}</span>
    </p>
  );
}

/** Makes a bill: the service prices every change, and the bill is saved or posted in one request. */
export function SalesInvoiceEditor({ draft, routeType, carried = null }: SalesInvoiceEditorProps) {
  const { can } = useAuth();
  const navigate = useNavigate();
  const queryClient = useQueryClient();
  const lookups = useLookups();

  const [header, setHeader] = useState<EditorHeader>(() => {
    if (draft !== null) return headerFromDraft(draft);
    return carried !== null ? { ...carried.header, invoiceType: routeType } : newHeader(routeType, today());
  });
  const [lines, setLines] = useState<EditorLine[]>(() => {
    if (draft !== null) return linesFromDraft(draft.items);
    if (carried === null) return [];
    return routeType === 'RETAIL' ? carried.lines.map(withoutRetailOverrides) : carried.lines;
  });
  const [payments, setPayments] = useState<PaymentRow[]>(() => carried?.payments ?? [newPaymentRow()]);
  // One key for the bill's lifetime: a retried create of this bill is the same bill to the service.
  const [idempotencyKey] = useState(() => carried?.idempotencyKey ?? crypto.randomUUID());

  // A new bill follows its route, so the bill-type switch and the menu both change the mode.
  const [followedType, setFollowedType] = useState(routeType);
  if (draft === null && followedType !== routeType) {
    setFollowedType(routeType);
    setHeader((current) => ({ ...current, invoiceType: routeType }));
    if (routeType === 'RETAIL') setLines((current) => current.map(withoutRetailOverrides));
  }

  // The draft's lines know only their own pack until the products' packs arrive.
  useEffect(() => {
    if (draft === null) return;
    for (const productId of new Set(draft.items.map((item) => item.productId))) {
      loadBillProduct(productId).then(
        ({ packings, scheduled }) =>
          setLines((current) =>
            current.map((line) =>
              line.productId !== productId ? line : { ...line, scheduled, ...(packings.length > 0 && { packings }) },
            ),
          ),
        // The line keeps its own pack; the bill can still be priced and saved.
        () => undefined,
      );
    }
  }, [draft]);

  // A company with one warehouse bills from it: chosen when the lookups arrive, not on every render,
  // so a user who clears it is not overruled.
  const warehouses = lookups.data?.warehouses;
  const [seenWarehouses, setSeenWarehouses] = useState<typeof warehouses | null>(null);
  if (warehouses !== seenWarehouses) {
    setSeenWarehouses(warehouses);
    const only = warehouses?.length === 1 ? warehouses[0] : undefined;
    if (only !== undefined && header.warehouseId === '') setHeader({ ...header, warehouseId: only.id });
  }

  const retail = header.invoiceType === 'RETAIL';
  const ready = isReady(header, lines);
  const previewBody = JSON.stringify(toSalesRequest(header, lines, payments, false));
  const preview = useSalesPreview(previewBody, ready);
  const answer = preview.answer;
  const total = ready && answer !== undefined ? (numberOf(String(answer.totalAmount)) ?? null) : null;
  const paid = paidAmount(payments);
  const priced = ready && answer !== undefined && preview.error === null && !preview.stale;

  const send = (body: SalesRequest) =>
    draft !== null ? updateSalesInvoice(draft.id, body) : createSalesInvoice(body, idempotencyKey);
  const opened = (saved: SalesInvoice) => {
    // A full answer opens at once (a saved draft reopens with its new version).
    if (Array.isArray(saved.items) && saved.version !== undefined) queryClient.setQueryData(salesInvoiceKeys.detail(saved.id), saved);
    void navigate(`/sales/invoices/${saved.id}`, { replace: true });
  };
  // A failure is shown as a toast; the bill and its key stay for another try.
  const save = useSave({ save: send, invalidate: BILL_WRITE_KEYS, savedText: 'Draft saved', onSaved: opened });
  const post = useSave({
    save: send,
    invalidate: BILL_WRITE_KEYS,
    savedText: (saved) => `Invoice ${saved.documentNo ?? ''} posted`,
    onSaved: opened,
  });
  const discard = useSave({
    save: (id: string) => cancelSalesInvoice(id),
    invalidate: [salesInvoiceKeys.all],
    savedText: 'Draft discarded',
    onSaved: () => void navigate('/sales/invoices'),
  });
  const writing = save.saving || post.saving;

  const submit = (posting: boolean) => (posting ? post : save).run(toSalesRequest(header, lines, payments, posting));
  const canPost = can('SALES_POST');
  const canSave = !retail && priced && !writing;
  const canSubmitPost = canPost && priced && !writing && !isRetailShort(header.invoiceType, payments, total);

  // Ctrl+S, Ctrl+Enter and Alt+N do what their buttons and the product search do.
  const productSearch = useRef<HTMLInputElement>(null);
  const onKeyDown = useEffectEvent((event: KeyboardEvent) => {
    const action = editorKeyAction(event);
    if (action === null) return;
    // Ctrl+S is the browser's "save page" otherwise, even while the bill cannot be saved.
    event.preventDefault();
    if (action === 'search') productSearch.current?.focus();
    if (action === 'save' && canSave) void submit(false);
    if (action === 'post' && canSubmitPost) void submit(true);
  });
  useEffect(() => {
    const listener = (event: KeyboardEvent) => onKeyDown(event);
    window.addEventListener('keydown', listener);
    return () => window.removeEventListener('keydown', listener);
  }, []);

  const discardDraft = async () => {
    if (draft !== null) await discard.run(draft.id);
  };

  const { title, description } = texts(draft, retail);
  const actions = (
    <>
      {draft === null && (
        <Select
          label="Bill type"
          value={header.invoiceType}
          onChange={(event) => {
            const bill: CarriedBill = { header, lines, payments, idempotencyKey };
            void navigate(event.target.value === 'RETAIL' ? RETAIL_PATH : WHOLESALE_PATH, { replace: true, state: { bill } });
          }}
          className="min-w-40"
        >
          <option value="WHOLESALE">Wholesale</option>
          <option value="RETAIL">Retail POS</option>
        </Select>
      )}
      {!retail && (
        <Button variant="secondary" loading={save.saving} disabled={!canSave} onClick={() => void submit(false)}>
          Save draft
        </Button>
      )}
      {canPost && (
        <Button
          loading={post.saving}
          disabled={!canSubmitPost}
          onClick={() => void submit(true)}
        >
          Post invoice
        </Button>
      )}
      {draft !== null && (
        <Button variant="danger" loading={discard.saving} onClick={() => void discardDraft()}>
          Discard draft
        </Button>
      )}
    </>
  );

  let body;
  if (lookups.error) {
    body = <ErrorState error={lookups.error} onRetry={() => void lookups.refetch()} />;
  } else if (lookups.isLoading) {
    body = <LoadingState />;
  } else {
    const changeHeader = (change: Partial<EditorHeader>) => setHeader((current) => ({ ...current, ...change }));
    const addProduct = (product: ProductPick) => {
      loadBillProduct(product.id).then(
        ({ packings, scheduled }) =>
          setLines((current) => [...current, { ...newLine(product.id, product.name, packings), scheduled }]),
        // Without its packs the product cannot be billed; the picker stays for another try.
        () => undefined,
      );
    };
    body = (
      <div className="flex flex-col gap-4">
        <HeaderCard
          header={header}
          onChange={changeHeader}
          draftCustomer={draft?.customerId ? { id: draft.customerId, name: draft.customerName } : null}
        />
        {!retail && ready && answer?.creditLimit !== undefined && answer.creditLimit !== null && total !== null && (
          <CreditPosition bill={answer} total={total} paid={paid} />
        )}
        <ItemsCard
          lines={lines}
          retail={retail}
          warehouseId={header.warehouseId}
          canChooseBatch={can('BATCH_OVERRIDE')}
          canOverridePrice={can('PRICE_OVERRIDE')}
          onLineChange={(index, change) =>
            setLines((current) => current.map((line, at) => (at === index ? { ...line, ...change } : line)))
          }
          onRemove={(index) => setLines((current) => current.filter((_, at) => at !== index))}
          onAdd={addProduct}
          searchRef={productSearch}
        />
        {ready && (
          <Card title="Bill" actions={preview.inFlight ? <span className="text-xs text-slate-500">Calculating…</span> : undefined}>
            {preview.error !== null && (
              <p role="alert" className="mb-3 rounded-lg border border-red-200 bg-red-50 px-3 py-2 text-sm text-red-700">
                {preview.error.message}
              </p>
            )}
            {/* A refused bill shows the refusal alone: the figures of an earlier answer are not this bill's. */}
            {answer !== undefined && preview.error === null && <BillTable bill={answer} />}
          </Card>
        )}
        {canPost ? (
          ready && <PaymentCard retail={retail} payments={payments} total={total} onChange={setPayments} />
        ) : (
          <p className="text-sm text-slate-600">{NO_POST_RIGHTS_TEXT}</p>
        )}
        {retail && asksPrescriber(lines) && (
          <Card title="Prescriber">
            <PrescriberFields header={header} onChange={changeHeader} />
          </Card>
        )}
        <TextArea label="Notes" value={header.notes} onChange={(event) => changeHeader({ notes: event.target.value })} />
      </div>
    );
  }

  return (
    <div>
      <PageHeader title={title} description={description} actions={actions} />
      {body}
    </div>
  );
}
