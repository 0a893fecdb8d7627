import { api } from '../../../core/api';
import type { Supplier } from './supplierForm';

export const SUPPLIERS_PATH = '/suppliers';

export const supplierKeys = {
  /** The register and the active supplier options (core's pickers) both live under it. */
  all: [SUPPLIERS_PATH] as const,
};

/** POST for a new supplier, PUT (with its version in the body) for an existing one. */
export async function saveSupplier(existing: Supplier | null, body: unknown): Promise<void> {
  if (existing === null) await api.post(SUPPLIERS_PATH, body);
  else await api.put(`${SUPPLIERS_PATH}/${existing.id}`, body);
}
