import { useQuery, type QueryClient } from '@tanstack/react-query';
import { api, type ApiError } from '../../../core/api';
import { PRODUCT_PICKER_KEY } from '../../../core/ui';
import { PRODUCTS_PATH, type ProductEnvelope, type Scheme } from './types';

export const productKeys = {
  /** Every product list (the register); the product picker has a key of its own. */
  all: [PRODUCTS_PATH] as const,
  detail: (id: string) => ['product', id] as const,
  schemes: (id: string) => ['schemes', id] as const,
};

async function read<T>(url: string, signal: AbortSignal): Promise<T> {
  return (await api.get<T>(url, { signal })).data;
}

export function useProduct(id: string | undefined) {
  return useQuery<ProductEnvelope, ApiError>({
    queryKey: productKeys.detail(id ?? ''),
    queryFn: ({ signal }) => read<ProductEnvelope>(`${PRODUCTS_PATH}/${id}`, signal),
    enabled: id !== undefined,
  });
}

export function useSchemes(productId: string) {
  return useQuery<Scheme[], ApiError>({
    queryKey: productKeys.schemes(productId),
    queryFn: ({ signal }) => read<Scheme[]>(`${PRODUCTS_PATH}/${productId}/schemes`, signal),
  });
}

/**
 * After a write: the answer becomes the cached product, and every list that may show it reloads.
 * Detail queries are left alone; they already hold the answer.
 */
export function storeProduct(queryClient: QueryClient, envelope: ProductEnvelope) {
  queryClient.setQueryData(productKeys.detail(envelope.product.id), envelope);
  void queryClient.invalidateQueries({ queryKey: productKeys.all });
  void queryClient.invalidateQueries({ queryKey: [PRODUCT_PICKER_KEY] });
}
