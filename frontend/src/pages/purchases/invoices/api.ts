import { useQuery } from '@tanstack/react-query';
import { api, type ApiError } from '../../../core/api';
import { readProduct, type Packing } from '../../masters';
import type { PurchaseInvoiceDetail } from '../types';
import type { InvoiceRequest } from './invoiceRequest';

export const PURCHASE_INVOICES_PATH = '/purchase-invoices';

export const purchaseInvoiceKeys = {
  /** The register's pages (under their parameters) and every invoice. */
  all: [PURCHASE_INVOICES_PATH] as const,
  detail: (id: string) => [PURCHASE_INVOICES_PATH, id] as const,
};

const invoicePath = (id: string) => `${PURCHASE_INVOICES_PATH}/${id}`;

export function usePurchaseInvoice(id: string) {
  return useQuery<PurchaseInvoiceDetail, ApiError>({
    queryKey: purchaseInvoiceKeys.detail(id),
    queryFn: async ({ signal }) => (await api.get<PurchaseInvoiceDetail>(invoicePath(id), { signal })).data,
  });
}

/** A new draft; the key makes a retried save the same draft to the service. */
export async function createPurchaseInvoice(request: InvoiceRequest, idempotencyKey: string): Promise<PurchaseInvoiceDetail> {
  const response = await api.post<PurchaseInvoiceDetail>(PURCHASE_INVOICES_PATH, request, {
    headers: { 'Idempotency-Key': idempotencyKey },
  });
  return response.data;
}

/** A stored draft saved again, with the version it was read at inside the request. */
export async function updatePurchaseInvoice(id: string, request: InvoiceRequest): Promise<void> {
  await api.put(invoicePath(id), request);
}

export async function postPurchaseInvoice(id: string): Promise<void> {
  await api.post(`${invoicePath(id)}/post`);
}

export async function cancelPurchaseInvoice(id: string): Promise<void> {
  await api.post(`${invoicePath(id)}/cancel`);
}

/** The packs of a product, from its master record. Rejects with an `ApiError`. */
export async function readPackings(productId: string): Promise<Packing[]> {
  return (await readProduct(productId)).packings ?? [];
}

/** The packs of several products, each read once; rejects when any cannot be read. */
export async function readPackingsOf(productIds: Iterable<string>): Promise<Map<string, Packing[]>> {
  const ids = [...new Set(productIds)];
  const packs = await Promise.all(ids.map((id) => readPackings(id)));
  return new Map(ids.map((id, index) => [id, packs[index] ?? []]));
}
