import { saveRecord } from '../../../core/api';
import type { Supplier } from './supplierForm';

export const SUPPLIERS_PATH = '/suppliers';

export const supplierKeys = {
  /** The register and the active supplier options (core's pickers) both live under it. */
  all: [SUPPLIERS_PATH] as const,
};

export function saveSupplier(existing: Supplier | null, body: unknown): Promise<void> {
  return saveRecord<void>(SUPPLIERS_PATH, existing?.id, body);
}
