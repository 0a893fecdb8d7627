import { useQuery, type QueryClient } from '@tanstack/react-query';
import { api, saveRecord, type ApiError } from '../../../core/api';
import { PRODUCT_PICKER_KEY } from '../../../core/ui';
import { PRODUCTS_PATH, type ProductEnvelope, type Scheme } from './types';

export const productKeys = {
  /** Every product list (the register); the product picker has a key of its own. */
  all: [PRODUCTS_PATH] as const,
  detail: (id: string) => ['product', id] as const,
  schemes: (id: string) => ['schemes', id] as const,
};

const schemesPath = (productId: string) => `${PRODUCTS_PATH}/${productId}/schemes`;

async function read<T>(url: string, signal?: AbortSignal): Promise<T> {
  return (await api.get<T>(url, signal === undefined ? {} : { signal })).data;
}

/** One product with its packs. Rejects with an `ApiError`. */
export function readProduct(id: string, signal?: AbortSignal): Promise<ProductEnvelope> {
  return read<ProductEnvelope>(`${PRODUCTS_PATH}/${id}`, signal);
}

export function useProduct(id: string | undefined) {
  return useQuery<ProductEnvelope, ApiError>({
    queryKey: productKeys.detail(id ?? ''),
    queryFn: ({ signal }) => readProduct(id ?? '', signal),
    enabled: id !== undefined,
  });
}

export function useSchemes(productId: string) {
  return useQuery<Scheme[], ApiError>({
    queryKey: productKeys.schemes(productId),
    queryFn: ({ signal }) => read<Scheme[]>(schemesPath(productId), signal),
  });
}

/**
 * What a product write changes: every list that may show it. Detail queries are left alone; the
 * answer is stored there (`storeProduct`).
 */
export const PRODUCT_WRITE_KEYS = [productKeys.all, [PRODUCT_PICKER_KEY]] as const;

/** After a write: the answer becomes the cached product. */
export function storeProduct(queryClient: QueryClient, envelope: ProductEnvelope) {
  queryClient.setQueryData(productKeys.detail(envelope.product.id), envelope);
}

export function saveProduct(existingId: string | undefined, body: unknown): Promise<ProductEnvelope> {
  return saveRecord<ProductEnvelope>(PRODUCTS_PATH, existingId, body);
}

export async function setProductStatus(id: string, status: string): Promise<ProductEnvelope> {
  return (await api.patch<ProductEnvelope>(`${PRODUCTS_PATH}/${id}/status`, { status })).data;
}

export async function addScheme(productId: string, body: unknown): Promise<void> {
  await api.post(schemesPath(productId), body);
}

/** Schemes are switched on and off rather than deleted. */
export async function updateScheme(productId: string, scheme: Scheme): Promise<void> {
  await api.put(`${schemesPath(productId)}/${scheme.id}`, scheme);
}
