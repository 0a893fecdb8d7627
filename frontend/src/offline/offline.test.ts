import { beforeEach, describe, expect, it, vi } from 'vitest';
import { installFakeVault } from '../test/fakeVault';
import { openProtectedStorage } from '../core/storage/open';
import { flush, get, keys, set } from '../core/storage/store';
import { createHostVault } from '../core/storage/vault';
import { DRAFTS_UNREADABLE_PREFIX, OFFLINE_DRAFTS_KEY, OFFLINE_SLIPS_KEY } from '../core/storage/keys';
import { catalogIsStale, productLabel, searchCatalog } from './catalog';
import { draftLabel, isEditable } from './draftLabel';
import { draftRequest } from './draftRequest';
import { ALREADY_SENT_MESSAGE, getDraft, listDrafts, patchDraft, readAllDrafts, removeDraft, saveDraft, subscribeDrafts } from './draftStore';
import { recordSlip, slipCount } from './slips';
import type { CatalogProduct, DraftFields, OfflineDraft } from './types';

beforeEach(async () => {
  localStorage.clear();
  await openProtectedStorage(null);
});

const fields = (overrides: Partial<DraftFields> = {}): DraftFields => ({
  tenantCode: 'acme',
  userId: 'u-1',
  warehouseId: 'w-1',
  customerId: '',
  customerName: 'Ravi',
  customerPhone: '',
  notes: '',
  lines: [{ productId: 'p-1', name: 'Paracetamol 500 mg', quantity: '2', mrp: 12.5 }],
  ...overrides,
});

describe('draft labels and editability', () => {
  it.each([
    [{ status: 'FAILED', sent: false }, 'Needs attention · not finalized', 'red', true],
    [{ status: 'PENDING', sent: false }, 'Pending · not finalized', 'amber', true],
    [{ status: 'PENDING', sent: true }, 'Pending · not finalized', 'amber', false],
    [{ status: 'SYNCED', sent: true, serverStatus: 'POSTED', documentNo: 'INV-0042' }, 'Posted INV-0042', 'green', false],
    [{ status: 'SYNCED', sent: true, serverStatus: 'POSTED', documentNo: null }, 'Posted', 'green', false],
    [{ status: 'SYNCED', sent: true, serverStatus: 'CANCELLED' }, 'cancelled', 'slate', false],
    [{ status: 'SYNCED', sent: true, serverStatus: 'MISSING' }, 'missing', 'slate', false],
    [{ status: 'SYNCED', sent: true, serverStatus: 'DRAFT' }, 'Synced · awaiting review, not finalized', 'blue', false],
  ] as const)('%j reads "%s" (%s), editable %s', (draft, text, tone, editable) => {
    expect(draftLabel(draft)).toEqual({ text, tone });
    expect(isEditable(draft)).toBe(editable);
  });
});

describe('draft request', () => {
  const base: OfflineDraft = {
    ...fields(),
    id: '0123456789abcdef',
    createdAt: '2026-12-14T09:30:00.000Z',
    updatedAt: '2026-12-14T09:30:00.000Z',
    status: 'PENDING',
    sent: false,
  };

  it('sends a walk-in as retail and an account customer as wholesale, blanks as null', () => {
    expect(draftRequest({ ...base, customerName: '  Ravi ', customerPhone: ' ' })).toEqual({
      invoiceType: 'RETAIL',
      warehouseId: 'w-1',
      customerId: null,
      customerName: 'Ravi',
      customerPhone: null,
      notes: 'Offline draft 01234567 prepared 2026-12-14T09:30:00.000Z',
      items: [{ productId: 'p-1', quantity: '2' }],
      post: false,
    });
    const wholesale = draftRequest({ ...base, customerId: 'c-9', customerName: 'left over', customerPhone: ' 98450 ', notes: ' rush ' });
    expect(wholesale).toMatchObject({ invoiceType: 'WHOLESALE', customerId: 'c-9', customerName: null, customerPhone: '98450' });
    expect(wholesale.notes).toBe('Offline draft 01234567 prepared 2026-12-14T09:30:00.000Z · rush');
  });

  it('cuts the whole notes text to 1000 characters', () => {
    const notes = draftRequest({ ...base, notes: 'x'.repeat(990) }).notes;
    expect(notes).toHaveLength(1000);
    expect(notes.startsWith('Offline draft 01234567 prepared 2026-12-14T09:30:00.000Z · xxx')).toBe(true);
  });
});

describe('draft store', () => {
  it('creates, updates, patches and removes drafts, each tenant and user seeing only their own', () => {
    const first = saveDraft(fields(), new Date('2026-12-14T09:00:00Z'));
    const other = saveDraft(fields({ userId: 'u-2' }));
    if (!first.ok || !other.ok) throw new Error('save refused');
    expect(first.draft).toMatchObject({ status: 'PENDING', sent: false, createdAt: '2026-12-14T09:00:00.000Z' });

    patchDraft(first.draft.id, { status: 'FAILED', lastError: 'Out of stock' });
    const updated = saveDraft({ ...fields({ notes: 'again' }), id: first.draft.id }, new Date('2026-12-14T10:00:00Z'));
    expect(updated.ok && updated.draft).toMatchObject({
      id: first.draft.id,
      notes: 'again',
      status: 'PENDING',
      createdAt: '2026-12-14T09:00:00.000Z',
      updatedAt: '2026-12-14T10:00:00.000Z',
    });
    expect(getDraft(first.draft.id)).not.toHaveProperty('lastError');
    expect(listDrafts('acme', 'u-1').map((draft) => draft.id)).toEqual([first.draft.id]);
    expect(listDrafts('other', 'u-1')).toEqual([]);

    removeDraft(first.draft.id);
    expect(JSON.parse(get(OFFLINE_DRAFTS_KEY) ?? '')).toEqual([other.draft]);
  });

  it('refuses to save over a draft that is on its way to the server', () => {
    const saved = saveDraft(fields());
    if (!saved.ok) throw new Error('save refused');
    patchDraft(saved.draft.id, { sent: true });
    expect(saveDraft({ ...fields({ notes: 'late edit' }), id: saved.draft.id })).toEqual({ ok: false, message: ALREADY_SENT_MESSAGE });
    expect(getDraft(saved.draft.id)?.notes).toBe('');
  });

  it('parses the stored text only when it changed, and notifies on writes and on other windows', () => {
    const listener = vi.fn();
    const unsubscribe = subscribeDrafts(listener);
    saveDraft(fields());
    expect(listener).toHaveBeenCalledTimes(1);
    expect(readAllDrafts()).toBe(readAllDrafts());

    window.dispatchEvent(new StorageEvent('storage', { key: OFFLINE_DRAFTS_KEY }));
    window.dispatchEvent(new StorageEvent('storage', { key: 'cvl.sidebar.collapsed' }));
    expect(listener).toHaveBeenCalledTimes(2);
    unsubscribe();
    saveDraft(fields());
    expect(listener).toHaveBeenCalledTimes(2);
  });

  it('sets unreadable drafts text aside instead of overwriting it', async () => {
    const host = installFakeVault();
    host.wipe = 'done';
    host.put(OFFLINE_DRAFTS_KEY, '[{"id": "a", broken');
    await openProtectedStorage(createHostVault(), () => 1);

    expect(readAllDrafts()).toEqual([]);
    await flush();
    const [aside] = keys(DRAFTS_UNREADABLE_PREFIX);
    expect(aside).toMatch(/^cvl\.offline\.drafts\.unreadable\.\d+$/);
    expect(host.valueOf(aside ?? '')).toBe('[{"id": "a", broken');
    // The original goes only after its copy is stored.
    await vi.waitFor(() => expect(host.entries.has(OFFLINE_DRAFTS_KEY)).toBe(false));

    saveDraft(fields());
    await flush();
    expect(JSON.parse(host.valueOf(OFFLINE_DRAFTS_KEY) ?? '[]')).toHaveLength(1);
    expect(host.valueOf(aside ?? '')).toBe('[{"id": "a", broken');
  });
});

describe('catalog', () => {
  const products: CatalogProduct[] = [
    { id: '1', code: 'PCM500', name: 'Paracetamol', strength: '500 mg', mrp: 12.5 },
    { id: '2', code: 'PCM5', name: 'Crocin', mrp: null },
    { id: '3', code: 'AMX', name: 'Amoxycillin', strength: '250 mg', mrp: 80 },
    { id: '4', name: 'Pantoprazole', mrp: 99, barcodes: ['8901234567890'] },
    { id: '5', code: 'PAN', name: 'Pan 40', mrp: 90 },
    ...Array.from({ length: 12 }, (_, index) => ({ id: `z${index}`, name: `Zinc tablet ${index}`, mrp: 5 })),
  ];
  const found = (query: string) => searchCatalog(products, query).map((product) => product.id);

  it.each([
    ['p', []],
    [' p ', []],
    ['pA', ['1', '4', '5']],
    // An exact code or barcode is the product meant, as online.
    ['pan', ['5']],
    ['8901234567890', ['4']],
    ['890123456789', []],
    ['  AMOXY ', ['3']],
    ['pcm5', ['2']],
    ['PCM500', ['1']],
    ['pcm50', []],
    ['amx', ['3']],
    ['zinc', ['z0', 'z1', 'z2', 'z3', 'z4', 'z5', 'z6', 'z7']],
  ])('search %j finds %j', (query, ids) => {
    expect(found(query)).toEqual(ids);
  });

  it('names a line by name and strength', () => {
    expect(productLabel({ name: 'Paracetamol', strength: '500 mg' })).toBe('Paracetamol 500 mg');
    expect(productLabel({ name: 'Crocin' })).toBe('Crocin');
  });

  it.each([
    [5, false],
    [7, true],
  ])('a catalog saved %i hours ago is stale: %s', (hours, stale) => {
    const now = Date.parse('2026-12-14T12:00:00Z');
    const catalog = { savedAt: new Date(now - hours * 3_600_000).toISOString(), products: [], customers: [], warehouses: [] };
    expect(catalogIsStale(catalog, now)).toBe(stale);
    expect(catalogIsStale(null, now)).toBe(true);
  });
});

describe('slip register', () => {
  it('counts prints per draft and treats an unreadable register as empty', async () => {
    expect(slipCount('d1')).toBe(0);
    await recordSlip('d1');
    await recordSlip('d1');
    await recordSlip('d2');
    expect([slipCount('d1'), slipCount('d2')]).toEqual([2, 1]);
    await set(OFFLINE_SLIPS_KEY, 'not json');
    expect(slipCount('d1')).toBe(0);
  });
});
