// What other areas may use of the masters: record types, never the pages' internals.
export type { Packing, Product, ProductEnvelope } from './products/types';
