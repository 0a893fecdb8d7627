import { saveRecord } from '../../../core/api';
import { LOOKUPS_KEY } from '../../../core/ui';
import type { Manufacturer } from './manufacturerForm';

export const MANUFACTURERS_PATH = '/manufacturers';

export const manufacturerKeys = {
  /** Every manufacturer list. */
  all: [MANUFACTURERS_PATH] as const,
};

/** What a manufacturer write changes: its lists, and the lookups the product form chooses from. */
export const MANUFACTURER_WRITE_KEYS = [manufacturerKeys.all, LOOKUPS_KEY] as const;

export function saveManufacturer(existing: Manufacturer | null, body: unknown): Promise<void> {
  return saveRecord<void>(MANUFACTURERS_PATH, existing?.id, body);
}
