/** Local synchronisation state of an offline draft. */
export type DraftStatus = 'PENDING' | 'SYNCED' | 'FAILED';

export interface DraftLine {
  productId: string;
  /** Product name and strength, as shown when the line was added. */
  name: string;
  /** Sale packs, as typed. */
  quantity: string;
  /** The catalog MRP when the line was added; null or absent when the catalog had none. */
  mrp?: number | null;
}

/** One element of the drafts list kept on the device, for every tenant and user. */
export interface OfflineDraft {
  id: string;
  tenantCode: string;
  userId: string;
  warehouseId: string;
  /** Empty text: walk-in (retail). */
  customerId: string;
  customerName: string;
  customerPhone: string;
  notes: string;
  lines: DraftLine[];
  createdAt: string;
  updatedAt: string;
  status: DraftStatus;
  /** A send was started and not answered with a definite refusal. */
  sent: boolean;
  lastAttemptAt?: string;
  lastError?: string;
  serverInvoiceId?: string;
  /** Last known status of the server invoice; MISSING once the service no longer has it. */
  serverStatus?: string;
  documentNo?: string | null;
}

/** What the editor hands to `save`: an id only when updating an existing draft. */
export type DraftFields = Pick<
  OfflineDraft,
  'tenantCode' | 'userId' | 'warehouseId' | 'customerId' | 'customerName' | 'customerPhone' | 'notes' | 'lines'
> & { id?: string | undefined };

export interface CatalogProduct {
  id: string;
  code?: string;
  name: string;
  strength?: string;
  mrp: number | null;
  /** Scanned codes; catalogs saved before barcodes were kept have none. */
  barcodes?: string[];
}

export interface CatalogCustomer {
  id: string;
  code?: string;
  name: string;
  phone?: string;
}

export interface CatalogWarehouse {
  id: string;
  name: string;
}

/** One tenant's products, customers and warehouses as last downloaded to this device. */
export interface OfflineCatalog {
  savedAt: string;
  products: CatalogProduct[];
  customers: CatalogCustomer[];
  warehouses: CatalogWarehouse[];
}
