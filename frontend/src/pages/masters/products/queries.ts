import { useQuery, type QueryClient } from '@tanstack/react-query';
import { toApiError, type ApiError } from '../../../core/api';
import { api } from '../../../core/api';
import { PRODUCT_PICKER_KEY } from '../../../core/ui';
import { PRODUCTS_PATH, productKey, schemesKey, type ProductEnvelope, type Scheme } from './types';

async function read<T>(url: string, signal: AbortSignal): Promise<T> {
  try {
    return (await api.get<T>(url, { signal })).data;
  } catch (failure) {
    throw toApiError(failure);
  }
}

export function useProduct(id: string | undefined) {
  return useQuery<ProductEnvelope, ApiError>({
    queryKey: productKey(id ?? ''),
    queryFn: ({ signal }) => read<ProductEnvelope>(`${PRODUCTS_PATH}/${id}`, signal),
    enabled: id !== undefined,
  });
}

export function useSchemes(productId: string) {
  return useQuery<Scheme[], ApiError>({
    queryKey: schemesKey(productId),
    queryFn: ({ signal }) => read<Scheme[]>(`${PRODUCTS_PATH}/${productId}/schemes`, signal),
  });
}

/**
 * After a write: the answer becomes the cached product, and every list that may show it reloads.
 * Detail queries are left alone; they already hold the answer.
 */
export function storeProduct(queryClient: QueryClient, envelope: ProductEnvelope) {
  queryClient.setQueryData(productKey(envelope.product.id), envelope);
  void queryClient.invalidateQueries({
    predicate: (query) =>
      (query.queryKey[0] === PRODUCTS_PATH && typeof query.queryKey[1] !== 'string') ||
      query.queryKey[0] === PRODUCT_PICKER_KEY,
  });
}
