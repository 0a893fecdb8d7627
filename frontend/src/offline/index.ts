// Offline drafts: the device's store of sales prepared without a connection, the catalog they are
// prepared from, the printed-slip register and the synchronisation with the service.
export * from './types';
export { draftLabel, isEditable, shortId, type DraftLabel } from './draftLabel';
export { draftNotes, draftRequest, NOTES_LIMIT, type DraftRequest } from './draftRequest';
export {
  ALREADY_SENT_MESSAGE,
  flushDrafts,
  getDraft,
  listDrafts,
  patchDraft,
  readAllDrafts,
  removeDraft,
  saveDraft,
  subscribeDrafts,
  type SaveResult,
} from './draftStore';
export {
  idempotencyKey,
  isDefiniteRefusal,
  isSyncing,
  MISSING_MESSAGE,
  refreshServerStatuses,
  sendPendingDrafts,
  subscribeSyncing,
  syncDrafts,
} from './sync';
export {
  CATALOG_MAX_AGE_MS,
  catalogIsStale,
  isDownloadingCatalog,
  productLabel,
  readCatalog,
  refreshCatalog,
  searchCatalog,
  subscribeCatalogDownload,
} from './catalog';
export { recordSlip, slipCount } from './slips';
export { unsyncedCount, useOfflineDrafts } from './useOfflineDrafts';
