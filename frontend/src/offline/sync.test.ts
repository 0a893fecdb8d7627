import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { REQUEST_TIMEOUT_MS } from '../core/api/baseUrl';
import { api } from '../core/api/client';
import { openProtectedStorage } from '../core/storage/open';
import { set } from '../core/storage/store';
import { offlineCatalogKey } from '../core/storage/keys';
import { startLoopbackService, type Route, type LoopbackService, type ReceivedRequest } from '../test/loopbackService';
import { readCatalog, refreshCatalog } from './catalog';
import { draftLabel, isEditable } from './draftLabel';
import { getDraft, patchDraft, saveDraft } from './draftStore';
import { MISSING_MESSAGE, sendPendingDrafts, syncDrafts } from './sync';
import type { DraftFields, OfflineDraft } from './types';

let service: LoopbackService | undefined;

beforeEach(async () => {
  localStorage.clear();
  await openProtectedStorage(null);
});

afterEach(async () => {
  await service?.close();
  service = undefined;
  api.defaults.timeout = REQUEST_TIMEOUT_MS;
  setBrowserOnline(true);
});

function setBrowserOnline(online: boolean) {
  Object.defineProperty(navigator, 'onLine', { configurable: true, get: () => online });
}

async function serve(handler: Route) {
  service = await startLoopbackService(handler);
  return service;
}

const posts = () => (service?.received ?? []).filter((request) => request.method === 'POST');

function newDraft(customerName: string, overrides: Partial<DraftFields> = {}): OfflineDraft {
  const saved = saveDraft({
    tenantCode: 'acme',
    userId: 'u-1',
    warehouseId: 'w-1',
    customerId: '',
    customerName,
    customerPhone: '',
    notes: '',
    lines: [{ productId: 'p-1', name: 'Paracetamol 500 mg', quantity: '2', mrp: 12.5 }],
    ...overrides,
  });
  if (!saved.ok) throw new Error(saved.message);
  return saved.draft;
}

const accepted = (request: ReceivedRequest) => ({
  status: 201,
  body: { id: `inv-${(request.body as { customerName: string }).customerName}`, status: 'DRAFT', documentNo: null },
});

describe('sending drafts', () => {
  it('sends pending drafts of this user in first-saved order, with the offline key, once per pass', async () => {
    await serve(accepted);
    const first = newDraft('first');
    const second = newDraft('second');
    newDraft('someone else', { userId: 'u-2' });

    await Promise.all([sendPendingDrafts('acme', 'u-1'), sendPendingDrafts('acme', 'u-1')]);

    expect(posts().map((request) => [request.pathname, request.headers['idempotency-key'], request.body])).toEqual([
      ['/sales-invoices', `offline-${first.id}`, expect.objectContaining({ customerName: 'first', post: false })],
      ['/sales-invoices', `offline-${second.id}`, expect.objectContaining({ customerName: 'second' })],
    ]);
    expect(getDraft(first.id)).toMatchObject({ status: 'SYNCED', sent: true, serverInvoiceId: 'inv-first', serverStatus: 'DRAFT', documentNo: null });
    expect(draftLabel(getDraft(second.id) as OfflineDraft).text).toBe('Synced · awaiting review, not finalized');
  });

  it('marks a refused draft FAILED and editable; after an edit it goes again under the same key', async () => {
    const server = await serve(() => ({ status: 422, body: { detail: 'Warehouse is closed', code: 'VALIDATION' } }));
    const draft = newDraft('walk-in');
    await sendPendingDrafts('acme', 'u-1');

    const failed = getDraft(draft.id) as OfflineDraft;
    expect(failed).toMatchObject({ status: 'FAILED', sent: false, lastError: 'Warehouse is closed' });
    expect(isEditable(failed)).toBe(true);
    expect(draftLabel(failed).text).toBe('Needs attention · not finalized');

    const edited = saveDraft({ ...failed, warehouseId: 'w-2' });
    expect(edited.ok && edited.draft).toMatchObject({ status: 'PENDING', sent: false });
    expect(getDraft(draft.id)).not.toHaveProperty('lastError');
    server.handle(accepted);
    await sendPendingDrafts('acme', 'u-1');
    expect(posts().map((request) => request.headers['idempotency-key'])).toEqual([`offline-${draft.id}`, `offline-${draft.id}`]);
    expect(getDraft(draft.id)?.status).toBe('SYNCED');
  });

  it.each([
    ['a 503', () => ({ status: 503, body: { detail: 'Service unavailable' } }), 'Service unavailable', undefined],
    ['a 401', () => ({ status: 401, body: { detail: 'Session expired' } }), 'Session expired', undefined],
    ['a 429', () => ({ status: 429 }), 'Request failed with status code 429', undefined],
    [
      'a time-out',
      async () => {
        await new Promise((resolve) => setTimeout(resolve, 400));
        return { status: 201, body: { id: 'late', status: 'DRAFT' } };
      },
      'Cannot reach the Corvandel server. Check your connection.',
      150,
    ],
  ])('after %s the draft stays pending and sent, shows the error and goes again next pass', async (_, answer, message, timeout) => {
    if (timeout !== undefined) api.defaults.timeout = timeout;
    const server = await serve(answer);
    const draft = newDraft('walk-in');
    await sendPendingDrafts('acme', 'u-1');

    const pending = getDraft(draft.id) as OfflineDraft;
    expect(pending).toMatchObject({ status: 'PENDING', sent: true, lastError: message });
    expect(pending.lastAttemptAt).toEqual(expect.any(String));
    expect(isEditable(pending)).toBe(false);
    expect(draftLabel(pending).text).toBe('Pending · not finalized');

    server.handle(accepted);
    api.defaults.timeout = REQUEST_TIMEOUT_MS;
    await sendPendingDrafts('acme', 'u-1');
    expect(posts().at(-1)?.headers['idempotency-key']).toBe(`offline-${draft.id}`);
    expect(getDraft(draft.id)?.status).toBe('SYNCED');
  });

  it('marks a draft sent before its request leaves', async () => {
    let seenWhileInFlight: OfflineDraft | undefined;
    const draft = newDraft('walk-in');
    await serve(() => {
      seenWhileInFlight = getDraft(draft.id);
      return { status: 503 };
    });
    await sendPendingDrafts('acme', 'u-1');
    expect(seenWhileInFlight).toMatchObject({ status: 'PENDING', sent: true });
  });

  it('sends nothing while the browser is offline, yet still refreshes statuses', async () => {
    await serve((request) =>
      request.method === 'GET' ? { status: 404, body: { detail: 'Not found' } } : { status: 201, body: { id: 'x', status: 'DRAFT' } },
    );
    const pending = newDraft('pending');
    const synced = newDraft('synced');
    patchDraft(synced.id, { status: 'SYNCED', sent: true, serverInvoiceId: 'inv-9', serverStatus: 'DRAFT' });
    setBrowserOnline(false);

    await syncDrafts('acme', 'u-1');
    expect(posts()).toEqual([]);
    expect(getDraft(pending.id)).toMatchObject({ status: 'PENDING', sent: false });
    const missing = getDraft(synced.id) as OfflineDraft;
    expect(missing).toMatchObject({ serverStatus: 'MISSING', lastError: MISSING_MESSAGE });
    expect(draftLabel(missing).text).toBe('missing');
  });

  it('takes the posted status and number from the service, and ignores other failures', async () => {
    await serve((request) =>
      request.pathname === '/sales-invoices/inv-1'
        ? { status: 200, body: { id: 'inv-1', status: 'POSTED', documentNo: 'INV-0042' } }
        : { status: 500, body: { detail: 'Boom' } },
    );
    const posted = newDraft('posted');
    const unknown = newDraft('unknown');
    patchDraft(posted.id, { status: 'SYNCED', serverInvoiceId: 'inv-1', serverStatus: 'DRAFT', lastError: 'old' });
    patchDraft(unknown.id, { status: 'SYNCED', serverInvoiceId: 'inv-2', serverStatus: 'DRAFT' });
    await syncDrafts('acme', 'u-1');
    expect(getDraft(posted.id)).toMatchObject({ serverStatus: 'POSTED', documentNo: 'INV-0042' });
    expect(getDraft(posted.id)).not.toHaveProperty('lastError');
    expect(draftLabel(getDraft(posted.id) as OfflineDraft).text).toBe('Posted INV-0042');
    expect(getDraft(unknown.id)).toMatchObject({ serverStatus: 'DRAFT' });
  });
});

describe('catalog download', () => {
  const page = (items: unknown[], pageNo: number, totalPages: number) => ({ items, page: pageNo, totalPages, totalItems: 0 });

  it('fetches products page by page, stores them, and makes do without customers', async () => {
    const server = await serve((request) => {
      if (request.pathname === '/products') {
        const pageNo = Number(request.query.page);
        const item = pageNo === 0
          ? { id: 7, code: 'PCM500', name: 'Paracetamol', strength: '500 mg', mrp: '12.5000', manufacturerName: 'Sun' }
          : { id: 8, code: null, name: 'Zinc', strength: null, mrp: null };
        return { body: page([item], pageNo, 2) };
      }
      if (request.pathname === '/customers') return { status: 403, body: { detail: 'Forbidden' } };
      if (request.pathname === '/lookups') return { body: { warehouses: [{ id: 3, code: 'MAIN', name: 'Main godown', branchId: 1 }] } };
      return { status: 404 };
    });

    const catalog = await refreshCatalog('acme', () => new Date('2026-12-14T08:00:00Z'));
    expect(server.received.filter((request) => request.pathname === '/products').map((request) => request.query)).toEqual([
      { status: 'ACTIVE', size: '200', page: '0', sort: 'name,asc', withBarcodes: 'true' },
      { status: 'ACTIVE', size: '200', page: '1', sort: 'name,asc', withBarcodes: 'true' },
    ]);
    expect(catalog).toEqual({
      savedAt: '2026-12-14T08:00:00.000Z',
      products: [
        { id: '7', code: 'PCM500', name: 'Paracetamol', strength: '500 mg', mrp: 12.5 },
        { id: '8', name: 'Zinc', mrp: null },
      ],
      customers: [],
      warehouses: [{ id: '3', name: 'Main godown' }],
    });
    expect(readCatalog('acme')).toEqual(catalog);
  });

  it('keeps the previous catalog when products or lookups fail', async () => {
    const previous = { savedAt: '2026-12-13T08:00:00.000Z', products: [], customers: [], warehouses: [] };
    await set(offlineCatalogKey('acme'), JSON.stringify(previous));
    const server = await serve((request) =>
      request.pathname === '/lookups' ? { status: 500, body: { detail: 'Lookups broke' } } : { body: page([], 0, 0) },
    );
    await expect(refreshCatalog('acme')).rejects.toMatchObject({ message: 'Lookups broke' });
    expect(server.received.filter((request) => request.pathname === '/products')).toHaveLength(1);
    expect(readCatalog('acme')).toEqual(previous);

    await set(offlineCatalogKey('acme'), 'not json');
    expect(readCatalog('acme')).toBeNull();
  });
});
