import type { Scheme } from './types';

/** "2.500" reads 2.5: the service pads decimals, people do not. */
const plain = (value: string | number) => String(Number(value));

/** "Buy 10 get 1 free + 2% off". */
export function schemeRule(scheme: Pick<Scheme, 'minQty' | 'freeQty' | 'discountPct'>): string {
  let rule = `Buy ${plain(scheme.minQty)}`;
  if (Number(scheme.freeQty) > 0) rule += ` get ${plain(scheme.freeQty)} free`;
  if (Number(scheme.discountPct) > 0) rule += ` + ${plain(scheme.discountPct)}% off`;
  return rule;
}
