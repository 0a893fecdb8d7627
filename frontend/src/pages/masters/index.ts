// What other areas may use of the masters: record types and the product reader, never the pages' internals.
export type { Packing, Product, ProductEnvelope } from './products/types';
export { readProduct } from './products/api';
