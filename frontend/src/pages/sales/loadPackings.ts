import { readProduct, type Packing } from '../masters';

/** The packs of a product, from its master record. Rejects with an `ApiError`. */
export async function loadPackings(productId: string): Promise<Packing[]> {
  return (await readProduct(productId)).packings ?? [];
}
