import { readProduct, type Packing } from '../masters';

/** The packs of a product, from its master record. Rejects with an `ApiError`. */
export async function loadPackings(productId: string): Promise<Packing[]> {
  return (await loadBillProduct(productId)).packings;
}

/** Sales of these schedules go into the schedule register, with the prescriber when recorded. */
export const REGISTER_SCHEDULES = ['H1', 'X'];

/** What a bill line needs of its product's master record: its packs and whether it is a register drug. */
export async function loadBillProduct(productId: string): Promise<{ packings: Packing[]; scheduled: boolean }> {
  const envelope = await readProduct(productId);
  return { packings: envelope.packings ?? [], scheduled: REGISTER_SCHEDULES.includes(envelope.product?.scheduleCode ?? '') };
}
