import { useQuery } from '@tanstack/react-query';
import { api, type ApiError } from '../../../core/api';
import { isPaged, type Paged } from '../../../core/ui';
import type { Decimal, PurchaseReturn } from '../types';

export const PURCHASE_RETURNS_PATH = '/purchase-returns';

export const purchaseReturnKeys = {
  /** The register; every return and what each supplier has to claim sit under it too. */
  all: [PURCHASE_RETURNS_PATH] as const,
  detail: (id: string) => [PURCHASE_RETURNS_PATH, id] as const,
  claimable: (supplierId: string) => [PURCHASE_RETURNS_PATH, 'claimable', supplierId] as const,
};

/** Goods sent back against one posted purchase invoice; quantities in base units. */
export interface PurchaseReturnRequest {
  purchaseInvoiceId: string;
  reason: string;
  items: Array<{ purchaseInvoiceItemId: string; baseQuantity: string }>;
}

/** A batch a supplier can be asked to take back; quantities in base units. */
export interface ClaimableRow {
  purchaseInvoiceId: string;
  purchaseInvoiceNo: string;
  purchaseInvoiceItemId: string;
  productName: string;
  batchNo: string;
  expiryDate: string;
  warehouseCode: string;
  inStock: Decimal;
  returnable: Decimal;
  reason: string;
}

export interface ClaimRequest {
  supplierId: string;
  items: Array<{ purchaseInvoiceItemId: string; baseQuantity: string }>;
}

export interface ClaimAnswer {
  returns: Array<{ id: string; documentNo: string }>;
}

/** The whole register; the service may answer a plain list or one page. */
export function usePurchaseReturns() {
  return useQuery<PurchaseReturn[], ApiError>({
    queryKey: purchaseReturnKeys.all,
    queryFn: async ({ signal }) => {
      const answer = (await api.get<PurchaseReturn[] | Paged<PurchaseReturn>>(PURCHASE_RETURNS_PATH, { signal })).data;
      return isPaged(answer) ? answer.items : answer;
    },
  });
}

export function usePurchaseReturn(id: string) {
  return useQuery<PurchaseReturn, ApiError>({
    queryKey: purchaseReturnKeys.detail(id),
    queryFn: async ({ signal }) => (await api.get<PurchaseReturn>(`${PURCHASE_RETURNS_PATH}/${id}`, { signal })).data,
  });
}

/** Read once a supplier is chosen. */
export function useClaimable(supplierId: string) {
  return useQuery<ClaimableRow[], ApiError>({
    queryKey: purchaseReturnKeys.claimable(supplierId),
    queryFn: async ({ signal }) =>
      (await api.get<ClaimableRow[]>(`${PURCHASE_RETURNS_PATH}/claimable`, { params: { supplierId }, signal })).data,
    enabled: supplierId !== '',
  });
}

/** The key makes a retried return the same return to the service, so stock leaves once. */
export async function recordPurchaseReturn(request: PurchaseReturnRequest, idempotencyKey: string): Promise<void> {
  await api.post(PURCHASE_RETURNS_PATH, request, { headers: { 'Idempotency-Key': idempotencyKey } });
}

export async function makeClaims(request: ClaimRequest, idempotencyKey: string): Promise<ClaimAnswer> {
  const response = await api.post<ClaimAnswer>(`${PURCHASE_RETURNS_PATH}/claims`, request, {
    headers: { 'Idempotency-Key': idempotencyKey },
  });
  return response.data;
}
