import { useQueryClient } from '@tanstack/react-query';
import { Plus } from 'lucide-react';
import { useEffect, useRef, useState } from 'react';
import { useNavigate } from 'react-router';
import { useAuth } from '../../../core/auth';
import { formatDate, today } from '../../../core/format';
import {
  Button,
  Card,
  ConfirmDialog,
  ErrorState,
  LoadingState,
  PageHeader,
  ProductPicker,
  StatusBadge,
  useLookups,
  useSave,
  useToast,
  type ProductPick,
} from '../../../core/ui';
import { asText } from '../../../core/money';
import { purchaseOrderKeys, readPurchaseOrder } from '../orders/api';
import type { PurchaseInvoiceDetail } from '../types';
import {
  cancelPurchaseInvoice,
  createPurchaseInvoice,
  postPurchaseInvoice,
  purchaseInvoiceKeys,
  readPackings,
  readPackingsOf,
  updatePurchaseInvoice,
} from './api';
import { InvoiceFigures } from './InvoiceFigures';
import { InvoiceHeaderCard } from './InvoiceHeaderCard';
import {
  canSaveDraft,
  headerFromInvoice,
  linesFromInvoice,
  linesFromOrder,
  newHeader,
  newLine,
  pendingOrderLines,
  toInvoiceRequest,
  type InvoiceHeader,
  type InvoiceLineInput,
  type InvoiceRequest,
} from './invoiceRequest';
import { LineEditor } from './LineEditor';
import { PurchaseReturnDialog } from './PurchaseReturnDialog';
import { STOCK_VIEW_KEYS } from '../stockViews';

export const NEW_DESCRIPTION = 'Record the supplier bill; posting receives the goods into stock (GRN).';
export const NO_LINES_TEXT = 'Add the products on the supplier bill.';
export const LINES_NOTE =
  'Quantity and rate are per selected pack; MRP is per price unit (e.g. strip). GST, discount and totals are calculated by the server when you save.';
export const POST_MESSAGE =
  'Posting assigns the purchase and GRN numbers and adds the stock. A posted invoice cannot be edited; corrections are made with a purchase return.';

export interface PurchaseInvoiceEditorProps {
  /** The stored invoice as last read; null for a new one. */
  stored: PurchaseInvoiceDetail | null;
  /** The stored invoice is being read again (after a save): its version is about to change. */
  refreshing?: boolean;
}

function headerTexts(stored: PurchaseInvoiceDetail | null) {
  if (stored === null) return { title: 'New purchase invoice', description: NEW_DESCRIPTION };
  const { invoice } = stored;
  return {
    title: invoice.documentNo ? invoice.documentNo : `Draft · ${invoice.supplierInvoiceNo}`,
    description: `${invoice.supplierName} · supplier invoice ${invoice.supplierInvoiceNo} · ${formatDate(invoice.supplierInvoiceDate)}`,
  };
}

/** Enters a supplier bill as a draft, posts it into stock, and records returns against it. */
export function PurchaseInvoiceEditor({ stored, refreshing = false }: PurchaseInvoiceEditorProps) {
  const { can } = useAuth();
  const navigate = useNavigate();
  const queryClient = useQueryClient();
  const toast = useToast();
  const lookups = useLookups();
  const invoice = stored?.invoice ?? null;
  const status = invoice?.status ?? null;
  const editable = (status === null || status === 'DRAFT') && can('PURCHASE_CREATE');

  const [header, setHeader] = useState<InvoiceHeader>(() => (invoice !== null ? headerFromInvoice(invoice) : newHeader(today())));
  const [lines, setLines] = useState<InvoiceLineInput[]>([]);
  // One key for this new invoice's lifetime: a retried first save is the same draft to the service.
  const [idempotencyKey] = useState(() => crypto.randomUUID());
  const [confirmingPost, setConfirmingPost] = useState(false);
  const [returning, setReturning] = useState(false);
  // Only the latest order choice may fill the lines; an answer for an earlier one is dropped.
  const orderChoice = useRef(0);

  // Every read of the stored invoice (after a save or a post) replaces what the editor holds.
  const [shown, setShown] = useState(stored);
  if (stored !== shown) {
    setShown(stored);
    if (stored !== null) setHeader(headerFromInvoice(stored.invoice));
  }

  // The stored lines are editable once their products' packs are known; until then (or when a
  // product cannot be read) the editor has no lines and the draft cannot be saved.
  useEffect(() => {
    if (stored === null || !editable) return;
    let current = true;
    readPackingsOf(stored.items.map((item) => item.productId)).then(
      (packs) => {
        if (current) setLines(linesFromInvoice(stored.items, packs));
      },
      () => undefined,
    );
    return () => {
      current = false;
    };
  }, [stored, editable]);

  const changeHeader = (change: Partial<InvoiceHeader>) => setHeader((current) => ({ ...current, ...change }));

  const chooseSupplier = (supplierId: string) => {
    orderChoice.current += 1;
    // The order belongs to the previous supplier; the lines stay as typed.
    changeHeader({ supplierId, purchaseOrderId: '' });
  };

  const chooseOrder = async (orderId: string) => {
    const choice = ++orderChoice.current;
    changeHeader({ purchaseOrderId: orderId });
    if (orderId === '') return;
    try {
      const order = await readPurchaseOrder(orderId);
      const packs = await readPackingsOf(pendingOrderLines(order).map((item) => item.productId));
      if (choice !== orderChoice.current) return;
      setHeader((current) => (current.warehouseId === '' ? { ...current, warehouseId: asText(order.warehouseId) } : current));
      setLines(linesFromOrder(order, packs));
    } catch (failure) {
      if (choice === orderChoice.current) toast.error(failure);
    }
  };

  const addProduct = async (product: ProductPick) => {
    try {
      const packings = await readPackings(product.id);
      setLines((current) => [...current, newLine(product, packings)]);
    } catch (failure) {
      toast.error(failure);
    }
  };

  const save = useSave({
    save: async (request: InvoiceRequest): Promise<PurchaseInvoiceDetail | null> => {
      if (invoice === null) return createPurchaseInvoice(request, idempotencyKey);
      await updatePurchaseInvoice(invoice.id, request);
      return null;
    },
    invalidate: [purchaseInvoiceKeys.all],
    savedText: 'Draft saved',
    onSaved: (created) => {
      if (created === null) return;
      const id = created.invoice.id;
      if (Array.isArray(created.items)) queryClient.setQueryData(purchaseInvoiceKeys.detail(id), created);
      void navigate(`/purchases/invoices/${id}`, { replace: true });
    },
  });
  const post = useSave({
    save: postPurchaseInvoice,
    invalidate: [purchaseInvoiceKeys.all, ...STOCK_VIEW_KEYS, purchaseOrderKeys.all],
    savedText: 'Purchase invoice posted',
  });
  const cancel = useSave({
    save: cancelPurchaseInvoice,
    invalidate: [purchaseInvoiceKeys.all],
    savedText: 'Draft cancelled',
    onSaved: () => void navigate('/purchases/invoices'),
  });

  const confirmPost = async () => {
    if (invoice === null) return;
    // Closes whatever the outcome; a failure is shown as a toast.
    await post.run(invoice.id);
    setConfirmingPost(false);
  };

  const busy = save.saving || post.saving || cancel.saving;
  const { title, description } = headerTexts(stored);
  const actions = (
    <>
      {status !== null && <StatusBadge status={status} />}
      {editable && (
        <Button
          // Beside "Post & receive stock" saving is the lesser action.
          variant={status === 'DRAFT' && can('PURCHASE_POST') ? 'secondary' : 'primary'}
          loading={save.saving}
          disabled={!canSaveDraft(header, lines) || busy || refreshing}
          onClick={() => void save.run(toInvoiceRequest(header, lines))}
        >
          Save draft
        </Button>
      )}
      {status === 'DRAFT' && can('PURCHASE_POST') && (
        <Button disabled={busy} onClick={() => setConfirmingPost(true)}>
          Post &amp; receive stock
        </Button>
      )}
      {status === 'DRAFT' && can('PURCHASE_CREATE') && invoice !== null && (
        <Button variant="secondary" loading={cancel.saving} disabled={busy} onClick={() => void cancel.run(invoice.id)}>
          Cancel draft
        </Button>
      )}
      {status === 'POSTED' && can('PURCHASE_RETURN') && (
        <Button variant="secondary" onClick={() => setReturning(true)}>
          Purchase return
        </Button>
      )}
    </>
  );

  let body;
  if (lookups.error) {
    body = <ErrorState error={lookups.error} onRetry={() => void lookups.refetch()} />;
  } else if (lookups.data === undefined) {
    body = <LoadingState />;
  } else {
    body = (
      <div className="flex flex-col gap-4">
        <InvoiceHeaderCard
          header={header}
          isNew={stored === null}
          editable={editable}
          storedSupplier={invoice !== null ? { id: invoice.supplierId, name: invoice.supplierName } : null}
          onChange={changeHeader}
          onSupplierChange={chooseSupplier}
          onOrderChange={(orderId) => void chooseOrder(orderId)}
        />
        <Card title="Items">
          {editable && (
            <div className="flex flex-col gap-4">
              {lines.length > 0 ? (
                <LineEditor
                  lines={lines}
                  onChange={(index, change) =>
                    setLines((current) => current.map((line, at) => (at === index ? { ...line, ...change } : line)))
                  }
                  onRemove={(index) => setLines((current) => current.filter((_, at) => at !== index))}
                />
              ) : (
                stored === null && (
                  <p className="flex items-center justify-center gap-2 py-4 text-sm text-slate-500">
                    <Plus aria-hidden="true" className="size-4" />
                    {NO_LINES_TEXT}
                  </p>
                )
              )}
              <ProductPicker label="Add product" value={null} onChange={(product) => product !== null && void addProduct(product)} />
              <p className="text-xs text-slate-500">{LINES_NOTE}</p>
            </div>
          )}
          {stored !== null && (
            <div className={editable ? 'mt-6' : undefined}>
              <InvoiceFigures invoice={stored.invoice} items={stored.items} />
            </div>
          )}
        </Card>
      </div>
    );
  }

  return (
    <div>
      <PageHeader title={title} description={description} actions={actions} />
      {body}
      <ConfirmDialog
        open={confirmingPost}
        title="Post purchase invoice?"
        message={POST_MESSAGE}
        confirmLabel="Post"
        loading={post.saving}
        onConfirm={() => void confirmPost()}
        onCancel={() => setConfirmingPost(false)}
      />
      {returning && stored !== null && (
        <PurchaseReturnDialog invoice={stored.invoice} items={stored.items} onClose={() => setReturning(false)} />
      )}
    </div>
  );
}
