import { api, ApiError, toApiError } from '../core/api';
import { nameWithStrength } from '../core/format';
import { offlineCatalogKey } from '../core/storage/keys';
import * as protectedStorage from '../core/storage/store';
import { activity } from './activity';
import type { CatalogCustomer, CatalogProduct, CatalogWarehouse, OfflineCatalog } from './types';

export const CATALOG_PAGE_SIZE = 200;
/** A catalog older than this is downloaded again when the page opens with a connection. */
export const CATALOG_MAX_AGE_MS = 21_600_000;

interface PagedAnswer {
  items?: unknown[];
  totalPages?: number;
}

type Row = Record<string, unknown>;

/** The tenant's catalog on this device, or null when there is none or it cannot be read. */
export function readCatalog(tenantCode: string): OfflineCatalog | null {
  const text = protectedStorage.get(offlineCatalogKey(tenantCode));
  if (text === null) return null;
  try {
    const value = JSON.parse(text) as Partial<OfflineCatalog> | null;
    if (typeof value !== 'object' || value === null || !Array.isArray(value.products)) return null;
    return {
      savedAt: String(value.savedAt ?? ''),
      products: value.products,
      customers: Array.isArray(value.customers) ? value.customers : [],
      warehouses: Array.isArray(value.warehouses) ? value.warehouses : [],
    };
  } catch {
    return null;
  }
}

/** True when the page should download the catalog: none yet, or saved more than six hours ago. */
export function catalogIsStale(catalog: OfflineCatalog | null, now = Date.now()): boolean {
  if (catalog === null) return true;
  const saved = Date.parse(catalog.savedAt);
  return !Number.isFinite(saved) || now - saved > CATALOG_MAX_AGE_MS;
}

async function fetchAllActive(path: string, extra: Record<string, string> = {}): Promise<Row[]> {
  const rows: Row[] = [];
  for (let page = 0; ; page += 1) {
    const { data } = await api.get<PagedAnswer>(path, {
      params: { status: 'ACTIVE', size: CATALOG_PAGE_SIZE, page, sort: 'name,asc', ...extra },
    });
    rows.push(...((data.items ?? []) as Row[]));
    if (page + 1 >= (data.totalPages ?? 0)) return rows;
  }
}

const text = (value: unknown): string => (value === null || value === undefined ? '' : String(value));
const optionalText = <Field extends string>(field: Field, value: unknown): { [Key in Field]?: string } =>
  value === null || value === undefined || value === '' ? {} : ({ [field]: String(value) } as { [Key in Field]?: string });

function toProduct(row: Row): CatalogProduct {
  const mrp = row.mrp === null || row.mrp === undefined || row.mrp === '' ? NaN : Number(row.mrp);
  return {
    id: text(row.id),
    ...optionalText('code', row.code),
    name: text(row.name),
    ...optionalText('strength', row.strength),
    mrp: Number.isFinite(mrp) ? mrp : null,
    ...(Array.isArray(row.barcodes) && row.barcodes.length > 0 && { barcodes: row.barcodes.map(text) }),
  };
}

function toCustomer(row: Row): CatalogCustomer {
  return { id: text(row.id), ...optionalText('code', row.code), name: text(row.name), ...optionalText('phone', row.phone) };
}

function toWarehouse(row: Row): CatalogWarehouse {
  return { id: text(row.id), name: text(row.name) };
}

const downloads = activity();
/** True while a catalog download runs, whoever started it. */
export const isDownloadingCatalog = downloads.isRunning;
export const subscribeCatalogDownload = downloads.subscribe;

/**
 * Downloads the tenant's active products and customers and its warehouses, and stores them. A
 * user who may not list customers still gets a catalog, without customers. Rejects with an
 * `ApiError`; the previous catalog then stays.
 */
export function refreshCatalog(tenantCode: string, now: () => Date = () => new Date()): Promise<OfflineCatalog> {
  return downloads.track(() => downloadCatalog(tenantCode, now));
}

async function downloadCatalog(tenantCode: string, now: () => Date): Promise<OfflineCatalog> {
  const [products, customers, lookups] = await Promise.all([
    fetchAllActive('/products', { withBarcodes: 'true' }),
    fetchAllActive('/customers').catch(() => []),
    api.get<{ warehouses?: Row[] }>('/lookups').then(({ data }) => data),
  ]);
  const catalog: OfflineCatalog = {
    savedAt: now().toISOString(),
    products: products.map(toProduct),
    customers: customers.map(toCustomer),
    warehouses: (lookups.warehouses ?? []).map(toWarehouse),
  };
  try {
    await protectedStorage.set(offlineCatalogKey(tenantCode), JSON.stringify(catalog));
  } catch (failure) {
    throw failure instanceof Error ? new ApiError(failure.message) : toApiError(failure);
  }
  return catalog;
}

export const SEARCH_LIMIT = 8;

/**
 * As the online search: the products whose code or barcode is exactly the text when there are
 * any, else those whose name contains it, in any case; at most eight, and nothing for fewer than
 * two characters.
 */
export function searchCatalog(products: readonly CatalogProduct[], query: string): CatalogProduct[] {
  const wanted = query.trim().toLowerCase();
  if (wanted.length < 2) return [];
  const exact = products.filter(
    (product) => (product.code ?? '').toLowerCase() === wanted || (product.barcodes ?? []).some((code) => code.toLowerCase() === wanted),
  );
  const found = exact.length > 0 ? exact : products.filter((product) => product.name.toLowerCase().includes(wanted));
  return found.slice(0, SEARCH_LIMIT);
}

/** Name and strength joined by a space, as a draft line names its product. */
export function productLabel(product: Pick<CatalogProduct, 'name' | 'strength'>): string {
  return nameWithStrength(product.name, product.strength);
}
