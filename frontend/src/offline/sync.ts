import { api, toApiError, type ApiError } from '../core/api';
import { activity } from './activity';
import { draftRequest } from './draftRequest';
import { getDraft, listDrafts, patchDraft } from './draftStore';

export const MISSING_MESSAGE = 'The server draft no longer exists.';

/** The key under which the service recognises a draft sent again after a lost answer. */
export function idempotencyKey(draftId: string): string {
  return `offline-${draftId}`;
}

/**
 * A refusal that sending the same draft again cannot change. Lost connections, expired sessions,
 * time-outs, rate limits and server faults are worth another try with the same key.
 */
export function isDefiniteRefusal(error: ApiError): boolean {
  return error.status >= 400 && error.status <= 499 && ![401, 408, 429].includes(error.status);
}

interface InvoiceAnswer {
  id: string | number;
  status: string;
  documentNo?: string | null;
}

let runningPass: Promise<void> | null = null;

/**
 * Sends the pending drafts of this tenant and user, one after another in first-saved order. One
 * pass at a time: a call made while a pass runs joins it. Nothing is sent while the browser
 * reports that it is offline.
 */
export function sendPendingDrafts(tenantCode: string, userId: string): Promise<void> {
  if (!navigator.onLine) return Promise.resolve();
  runningPass ??= sendPass(tenantCode, userId).finally(() => {
    runningPass = null;
  });
  return runningPass;
}

async function sendPass(tenantCode: string, userId: string): Promise<void> {
  const ids = listDrafts(tenantCode, userId)
    .filter((draft) => draft.status === 'PENDING')
    .map((draft) => draft.id);
  for (const id of ids) await sendOne(id);
}

async function sendOne(id: string): Promise<void> {
  // Re-read: the draft may have been deleted since the pass began.
  const current = getDraft(id);
  if (!current || current.status !== 'PENDING') return;
  // Marked sent before the request, so a request whose answer never arrives is not edited away.
  patchDraft(id, { sent: true, lastAttemptAt: new Date().toISOString() });
  const draft = getDraft(id) ?? current;
  try {
    const { data } = await api.post<InvoiceAnswer>('/sales-invoices', draftRequest(draft), {
      headers: { 'Idempotency-Key': idempotencyKey(id) },
    });
    patchDraft(id, {
      status: 'SYNCED',
      serverInvoiceId: String(data.id),
      serverStatus: data.status,
      documentNo: data.documentNo ?? null,
      lastError: undefined,
    });
  } catch (failure) {
    const error = toApiError(failure);
    if (isDefiniteRefusal(error)) patchDraft(id, { status: 'FAILED', sent: false, lastError: error.message });
    else patchDraft(id, { lastError: error.message });
  }
}

/** Reads back the state of every synced draft's invoice, one after another. */
export async function refreshServerStatuses(tenantCode: string, userId: string): Promise<void> {
  const synced = listDrafts(tenantCode, userId).filter((draft) => draft.status === 'SYNCED' && draft.serverInvoiceId);
  for (const draft of synced) {
    try {
      const { data } = await api.get<InvoiceAnswer>(`/sales-invoices/${encodeURIComponent(draft.serverInvoiceId ?? '')}`);
      patchDraft(draft.id, { serverStatus: data.status, documentNo: data.documentNo ?? null, lastError: undefined });
    } catch (failure) {
      // Anything but "gone" says nothing new about the invoice.
      if (toApiError(failure).status === 404) patchDraft(draft.id, { serverStatus: 'MISSING', lastError: MISSING_MESSAGE });
    }
  }
}

const syncs = activity();
/** True while a synchronisation runs, whoever started it. */
export const isSyncing = syncs.isRunning;
export const subscribeSyncing = syncs.subscribe;

/** Send, then read back statuses. Never fails: every outcome is recorded on the drafts. */
export function syncDrafts(tenantCode: string, userId: string): Promise<void> {
  return syncs.track(async () => {
    await sendPendingDrafts(tenantCode, userId);
    await refreshServerStatuses(tenantCode, userId);
  });
}
