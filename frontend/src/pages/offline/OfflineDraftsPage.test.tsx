import { screen, waitFor, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { startApp, stopApp } from '../../test/startApp';
import { LAST_SESSION_KEY, OFFLINE_DRAFTS_KEY, offlineCatalogKey, WORKSTATION_PRINT_KEY } from '../../core/storage/keys';
import { openProtectedStorage } from '../../core/storage/open';
import { internals, set } from '../../core/storage/store';
import { createHostVault } from '../../core/storage/vault';
import { ALREADY_SENT_MESSAGE, patchDraft } from '../../offline';
import { installFakeVault, type FakeVaultHost } from '../../test/fakeVault';
import { sessionAnswer, type ReceivedRequest } from '../../test/loopbackService';
import type { OfflineCatalog, OfflineDraft } from '../../offline';

afterEach(async () => {
  vi.restoreAllMocks();
  await stopApp();
  Object.defineProperty(navigator, 'onLine', { configurable: true, get: () => true });
});

const HOUR = 3_600_000;

function catalogSaved(ago: number): OfflineCatalog {
  return {
    savedAt: new Date(Date.now() - ago).toISOString(),
    products: [
      { id: 'p-1', code: 'PCM500', name: 'Paracetamol', strength: '500 mg', mrp: 12.5 },
      { id: 'p-2', code: 'PAN40', name: 'Pantoprazole', mrp: null },
      { id: 'p-3', code: 'AMX', name: 'Amoxycillin', mrp: 80 },
    ],
    customers: [{ id: 'c-1', name: 'City Medicals' }],
    warehouses: [
      { id: 'w-1', name: 'Main godown' },
      { id: 'w-2', name: 'Annex' },
    ],
  };
}

function storedDraft(overrides: Partial<OfflineDraft>): OfflineDraft {
  return {
    id: 'aaaa1111-0000-4000-8000-000000000000',
    tenantCode: 'acme',
    userId: 'u-1',
    warehouseId: 'w-1',
    customerId: '',
    customerName: 'Ravi',
    customerPhone: '',
    notes: '',
    lines: [{ productId: 'p-1', name: 'Paracetamol 500 mg', quantity: '2', mrp: 12.5 }],
    createdAt: '2026-12-14T09:00:00.000Z',
    updatedAt: '2026-12-14T09:00:00.000Z',
    status: 'PENDING',
    sent: false,
    ...overrides,
  };
}

const posts = (received: ReceivedRequest[]) => received.filter((request) => request.method === 'POST' && request.path === '/sales-invoices');

async function openPage({
  catalogAge = HOUR,
  drafts = [] as OfflineDraft[],
  answer = (() => undefined) as (request: ReceivedRequest) => { status: number; body?: unknown } | undefined,
  offlineSession = false,
  problem = '',
  counterPaper = '',
  vault = null as FakeVaultHost | null,
} = {}) {
  const started = await startApp({
    path: '/offline-drafts',
    permissions: ['SALES_CREATE'],
    answer: (request) =>
      answer(request) ??
      ((request.path === '/sales-invoices' && request.method === 'POST') || request.path === '/sales-invoices/inv-1'
        ? { status: 201, body: { id: 'inv-1', status: 'DRAFT', documentNo: null } }
        : request.path.startsWith('/products') || request.path.startsWith('/customers')
          ? { status: 200, body: { items: [], page: 0, totalPages: 0, totalItems: 0 } }
          : request.path === '/lookups'
            ? { status: 200, body: { warehouses: [] } }
            : undefined),
    ...(offlineSession && { refresh: () => ({ status: 503, body: { detail: 'Down' } }) }),
    before: async () => {
      if (vault) await openProtectedStorage(createHostVault());
      if (catalogAge >= 0) await set(offlineCatalogKey('acme'), JSON.stringify(catalogSaved(catalogAge)));
      if (drafts.length > 0) await set(OFFLINE_DRAFTS_KEY, JSON.stringify(drafts));
      if (offlineSession) {
        const stored = sessionAnswer('stored', ['SALES_CREATE']);
        await set(LAST_SESSION_KEY, JSON.stringify({ user: stored.user, tenant: stored.tenant }));
      }
      if (problem) internals.addProblem(problem);
      if (counterPaper) localStorage.setItem(WORKSTATION_PRINT_KEY, JSON.stringify({ format: counterPaper, autoPrint: true }));
    },
  });
  await screen.findByRole('heading', { name: 'Offline drafts' }, { timeout: 5_000 });
  return { ...started, user: userEvent.setup() };
}

describe('offline drafts page', { timeout: 30_000 }, () => {
  it.each([
    { hours: 5, downloads: 0, what: 'kept' },
    { hours: 7, downloads: 1, what: 'downloaded again' },
  ])('on opening, a catalog saved $hours h ago is $what', async ({ hours, downloads }) => {
    const { service } = await openPage({ catalogAge: hours * HOUR });
    if (downloads > 0) await waitFor(() => expect(screen.getByRole('status')).toHaveTextContent('(0 products)'));
    else await new Promise((resolve) => setTimeout(resolve, 300));
    expect(service.received.filter((request) => request.path.startsWith('/products'))).toHaveLength(downloads);
  });

  it('checks and saves a new draft, which is then synced', async () => {
    const { user, service } = await openPage();
    expect(screen.getByText('No offline drafts')).toBeInTheDocument();
    await user.click(screen.getByRole('button', { name: 'New draft' }));
    const dialog = await screen.findByRole('dialog', { name: 'New offline draft' });
    const save = within(dialog).getByRole('button', { name: 'Save draft' });
    expect(within(dialog).getByLabelText(/^Warehouse/)).toHaveValue('w-1');

    await user.click(save);
    expect(within(dialog).getByRole('alert')).toHaveTextContent('Add at least one product.');

    const search = within(dialog).getByLabelText('Add product');
    await user.type(search, 'pA');
    const matches = within(dialog).getByRole('list', { name: 'Matching products' });
    expect(within(matches).getAllByRole('button').map((button) => button.textContent)).toEqual(['Paracetamol 500 mgMRP 12.5', 'Pantoprazole']);
    await user.click(within(matches).getByRole('button', { name: /Paracetamol/ }));
    expect(search).toHaveValue('');
    await user.type(search, 'pcm500');
    await user.click(within(within(dialog).getByRole('list', { name: 'Matching products' })).getByRole('button', { name: /Paracetamol/ }));
    expect(within(dialog).getAllByRole('spinbutton')).toHaveLength(1);

    const quantity = within(dialog).getByRole('spinbutton', { name: 'Quantity of Paracetamol 500 mg' });
    await user.clear(quantity);
    await user.type(quantity, '0');
    await user.click(save);
    expect(within(dialog).getByRole('alert')).toHaveTextContent('Every quantity must be more than zero.');

    await user.clear(quantity);
    await user.type(quantity, '3');
    expect(dialog).toHaveTextContent('Reference at cached MRP: ₹37.50. Not a price: the server prices the sale.');
    await user.selectOptions(within(dialog).getByLabelText(/^Warehouse/), '');
    await user.click(save);
    expect(within(dialog).getByRole('alert')).toHaveTextContent('Choose a warehouse.');

    await user.selectOptions(within(dialog).getByLabelText(/^Warehouse/), 'w-2');
    await user.type(within(dialog).getByLabelText('Customer name'), 'Ravi');
    await user.click(save);

    expect(await screen.findByText('Draft saved; syncing')).toBeInTheDocument();
    await waitFor(() => expect(posts(service.received)).toHaveLength(1));
    const [sent] = posts(service.received);
    expect(sent?.headers['idempotency-key']).toMatch(/^offline-[0-9a-f-]{36}$/);
    expect(sent?.body).toMatchObject({ warehouseId: 'w-2', customerName: 'Ravi', items: [{ productId: 'p-1', quantity: '3' }] });
    const card = await screen.findByRole('article');
    await waitFor(() => expect(card).toHaveTextContent('Synced · awaiting review, not finalized'));
    expect(within(card).getByRole('button', { name: 'Review & post' })).toBeInTheDocument();
    expect(within(card).queryByRole('button', { name: 'Edit' })).not.toBeInTheDocument();
    expect(within(card).getByRole('button', { name: 'Remove from this device' })).toBeInTheDocument();
  });

  it('is offline as soon as the browser loses the network, with "Sync now" off, and shows storage problems', async () => {
    let online = false;
    Object.defineProperty(navigator, 'onLine', { configurable: true, get: () => online });
    const { service } = await openPage({
      drafts: [storedDraft({})],
      problem: 'Encrypted storage cannot be opened: denied',
    });
    expect(screen.getByRole('status')).toHaveTextContent(
      /^Offline: drafts onlySaved on this device; will sync when online1 draft not yet on the server · stored in this browser \(not encrypted\) · catalog saved .+ \(3 products\)$/,
    );
    expect(
      screen.getByText(
        'Encrypted storage cannot be opened: denied Nothing was deleted. Contact your Corvandel administrator before uninstalling or resetting this PC.',
      ),
    ).toBeInTheDocument();
    const syncNow = screen.getByRole('button', { name: 'Sync now' });
    expect(syncNow).toBeDisabled();
    expect(posts(service.received)).toEqual([]);
    expect(screen.getByRole('article')).toHaveTextContent('Pending · not finalized');

    // The network is back: the page says so and syncs by itself.
    online = true;
    window.dispatchEvent(new Event('online'));
    await waitFor(() => expect(screen.getByRole('status')).toHaveTextContent(/^Connected/));
    await waitFor(() => expect(posts(service.received)).toHaveLength(1));
  });

  it('works inside the offline frame: saves on this device only, and deletes with the right warning', async () => {
    const sentDraft = storedDraft({ id: 'bbbb2222-0000-4000-8000-000000000000', customerName: 'Sent one', sent: true, createdAt: '2026-12-14T10:00:00.000Z' });
    const { user, service } = await openPage({ offlineSession: true, drafts: [storedDraft({}), sentDraft] });
    expect(screen.getByText(/^Offline · Acme Pharma/)).toBeInTheDocument();
    expect(screen.getByRole('status')).toHaveTextContent(/^Offline: drafts onlySaved on this device; will sync when online2 drafts not yet on the server/);
    expect(screen.getByRole('button', { name: 'Sync now' })).toBeDisabled();
    expect(screen.getByRole('button', { name: 'Refresh catalog' })).toBeDisabled();

    const [newest, older] = screen.getAllByRole('article');
    expect(newest).toHaveTextContent('Sent one');
    expect(within(newest as HTMLElement).queryByRole('button', { name: 'Edit' })).not.toBeInTheDocument();
    await user.click(within(newest as HTMLElement).getByRole('button', { name: 'Delete draft' }));
    expect(await screen.findByRole('dialog', { name: 'Delete this draft?' })).toHaveTextContent(
      'This draft was sent but the server’s answer never arrived',
    );
    await user.click(screen.getByRole('button', { name: 'Cancel' }));

    await user.click(within(older as HTMLElement).getByRole('button', { name: 'Edit' }));
    const dialog = await screen.findByRole('dialog', { name: 'Edit offline draft' });
    await user.type(within(dialog).getByLabelText('Notes'), 'call first');
    await user.click(within(dialog).getByRole('button', { name: 'Save draft' }));
    // In the strip, and as the toast of this save.
    await waitFor(() => expect(screen.getAllByText('Saved on this device; will sync when online')).toHaveLength(2));

    await user.click(within(older as HTMLElement).getByRole('button', { name: 'Delete draft' }));
    const confirm = await screen.findByRole('dialog', { name: 'Delete this draft?' });
    expect(confirm).toHaveTextContent('This draft has not reached the server. Deleting it cannot be undone.');
    await user.click(within(confirm).getByRole('button', { name: 'Delete' }));
    expect(screen.getAllByRole('article')).toHaveLength(1);
    expect(posts(service.received)).toEqual([]);
  });

  it('prints the slip on the counter’s paper with the next copy number, and records only printed copies', async () => {
    const { user } = await openPage({ offlineSession: true, drafts: [storedDraft({})], counterPaper: 'A4' });
    const card = screen.getByRole('article');
    const frameView = vi.spyOn(HTMLIFrameElement.prototype, 'contentWindow', 'get');
    const printFrame = () => document.body.querySelector<HTMLIFrameElement>(':scope > iframe');

    frameView.mockReturnValue({ focus: () => undefined, print: () => undefined } as unknown as Window);
    await user.click(within(card).getByRole('button', { name: 'Print slip' }));
    const first = printFrame() as HTMLIFrameElement;
    expect(first.srcdoc).toContain('Est. price per pack');
    expect(first.srcdoc).not.toContain('REPRINT');
    first.dispatchEvent(new Event('load'));
    await waitFor(() => expect(card).toHaveTextContent('Slip ref OD-AAAA1111 · printed 1×'));
    first.remove();

    frameView.mockReturnValue(null);
    await user.click(within(card).getByRole('button', { name: 'Reprint slip' }));
    printFrame()?.dispatchEvent(new Event('load'));
    expect(await screen.findByText('Printing failed: Print frame unavailable. The draft is unchanged.')).toBeInTheDocument();
    expect(card).toHaveTextContent('printed 1×');

    await user.click(within(card).getByRole('button', { name: 'Preview slip' }));
    const preview = await screen.findByRole('dialog', { name: 'Provisional slip OD-AAAA1111' });
    expect(within(preview).getByLabelText('Paper')).toHaveValue('A4');
    await user.selectOptions(within(preview).getByLabelText('Paper'), 'THERMAL_58');
    const shown = within(preview).getByTitle('Provisional slip preview') as HTMLIFrameElement;
    expect(shown.srcdoc).toContain('58mm');
    expect(shown.srcdoc).toContain('REPRINT · copy 2');
    expect(within(preview).getByRole('button', { name: 'Reprint provisional slip' })).toBeInTheDocument();
  });

  it('keeps the editor open when the draft was sent meanwhile, and warns when the save did not reach the disk', async () => {
    const vault = installFakeVault();
    vault.wipe = 'done';
    const draft = storedDraft({});
    const { user } = await openPage({ offlineSession: true, drafts: [draft], vault });
    expect(screen.getByRole('status')).toHaveTextContent('stored encrypted for this Windows user · ');

    await user.click(within(screen.getByRole('article')).getByRole('button', { name: 'Edit' }));
    const dialog = await screen.findByRole('dialog', { name: 'Edit offline draft' });
    patchDraft(draft.id, { sent: true });
    await user.click(within(dialog).getByRole('button', { name: 'Save draft' }));
    expect(await screen.findByText(ALREADY_SENT_MESSAGE)).toBeInTheDocument();
    expect(dialog).toBeInTheDocument();
    await user.click(within(dialog).getByRole('button', { name: 'Cancel' }));

    vault.fail((command) => (command === 'vault_write' ? 'vault write: disk full' : undefined));
    await user.click(screen.getByRole('button', { name: 'New draft' }));
    const fresh = await screen.findByRole('dialog', { name: 'New offline draft' });
    await user.type(within(fresh).getByLabelText('Add product'), 'amx');
    await user.click(within(fresh).getByRole('button', { name: /Amoxycillin/ }));
    await user.click(within(fresh).getByRole('button', { name: 'Save draft' }));
    expect(
      await screen.findByText(
        'The draft is open on screen but could NOT be saved on this PC: vault write: disk full. Do not close Corvandel; ask your administrator.',
      ),
    ).toBeInTheDocument();
    expect(screen.getAllByRole('article')).toHaveLength(2);
  });
});
