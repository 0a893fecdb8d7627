import { api } from '../../core/api';
import type { Packing, ProductEnvelope } from '../masters';

/** The packs of a product, from its master record. Rejects with an `ApiError`. */
export async function loadPackings(productId: string): Promise<Packing[]> {
  return (await api.get<ProductEnvelope>(`/products/${productId}`)).data.packings ?? [];
}
