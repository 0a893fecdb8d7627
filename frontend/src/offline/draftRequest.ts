import { shortId } from './draftLabel';
import type { OfflineDraft } from './types';

export const NOTES_LIMIT = 1000;

export interface DraftRequest {
  invoiceType: 'WHOLESALE' | 'RETAIL';
  warehouseId: string;
  customerId: string | null;
  customerName: string | null;
  customerPhone: string | null;
  notes: string;
  items: Array<{ productId: string; quantity: string }>;
  post: false;
}

const blankToNull = (text: string | undefined): string | null => {
  const trimmed = (text ?? '').trim();
  return trimmed === '' ? null : trimmed;
};

/** The notes that tell the reviewer where the invoice draft came from, with the clerk's own. */
export function draftNotes(draft: Pick<OfflineDraft, 'id' | 'createdAt' | 'notes'>): string {
  const own = (draft.notes ?? '').trim();
  const text = `Offline draft ${shortId(draft.id)} prepared ${draft.createdAt}${own === '' ? '' : ` · ${own}`}`;
  return text.slice(0, NOTES_LIMIT);
}

/**
 * The unposted invoice a draft becomes. Only products and quantities go: the service picks the
 * sale pack, batches and prices.
 */
export function draftRequest(draft: OfflineDraft): DraftRequest {
  const customerId = blankToNull(draft.customerId);
  return {
    invoiceType: customerId === null ? 'RETAIL' : 'WHOLESALE',
    warehouseId: draft.warehouseId,
    customerId,
    customerName: customerId === null ? blankToNull(draft.customerName) : null,
    customerPhone: blankToNull(draft.customerPhone),
    notes: draftNotes(draft),
    items: draft.lines.map((line) => ({ productId: line.productId, quantity: String(line.quantity).trim() })),
    post: false,
  };
}
