import { FilePlus2, RefreshCw, UploadCloud } from 'lucide-react';
import { useState } from 'react';
import { useNavigate } from 'react-router';
import { useAuth } from '../../core/auth';
import { storageStatus } from '../../core/storage/store';
import { Button, EmptyState, PageHeader, useToast } from '../../core/ui';
import {
  flushDrafts,
  removeDraft,
  saveDraft,
  slipCount,
  unsyncedCount,
  useOfflineDrafts,
  type OfflineDraft,
} from '../../offline';
import type { PaperFormat } from '../../print';
import { DeleteDraftDialog } from './DeleteDraftDialog';
import { DraftCard } from './DraftCard';
import { DraftEditorDialog, type DraftEditorValues } from './DraftEditorDialog';
import { printingFailedText, printSlip, slipPaper } from './slipPrinting';
import { SlipPreviewDialog } from './SlipPreviewDialog';
import { SAVED_HERE_TEXT, StatusStrip, StorageProblems } from './StatusStrip';
import { useDraftSync } from './useDraftSync';
import { useNetworkOnline } from './useNetworkOnline';
import { useOfflineCatalog } from './useOfflineCatalog';

export const PAGE_DESCRIPTION =
  'Prepare sales while the connection is down. A draft is not a bill: it has no invoice number, no GST invoice and does not move stock until it is synced, reviewed and posted online.';

export function notSavedText(message: string): string {
  return `The draft is open on screen but could NOT be saved on this PC: ${message}. Do not close Corvandel; ask your administrator.`;
}

type Editing = { draft: OfflineDraft | undefined } | null;

/** Sales prepared on this device without a connection, until they are on the server. */
export function OfflineDraftsPage() {
  const { status, tenant, user } = useAuth();
  const toast = useToast();
  const navigate = useNavigate();
  // A session is of no use without the network: the page is offline as soon as either is gone.
  const online = useNetworkOnline();
  const connected = status === 'authenticated' && online;
  const tenantCode = tenant?.code;
  const userId = user ? String(user.id) : undefined;

  const drafts = useOfflineDrafts(tenantCode, userId);
  const { catalog, refreshing, refresh } = useOfflineCatalog(tenantCode, connected);
  const { syncing, sync } = useDraftSync(tenantCode, userId, connected);
  const [editing, setEditing] = useState<Editing>(null);
  const [previewing, setPreviewing] = useState<OfflineDraft | null>(null);
  const [deleting, setDeleting] = useState<OfflineDraft | null>(null);
  const [printingId, setPrintingId] = useState<string | null>(null);
  const { encrypted, problems } = storageStatus();

  const unsynced = unsyncedCount(drafts);
  const newestFirst = [...drafts].sort((a, b) => (a.createdAt < b.createdAt ? 1 : a.createdAt > b.createdAt ? -1 : 0));
  const companyName = tenant?.name ?? '';

  const print = async (draft: OfflineDraft, format: PaperFormat) => {
    setPrintingId(draft.id);
    try {
      await printSlip(draft, companyName, format);
    } catch (failure) {
      toast.error(printingFailedText(failure));
    } finally {
      setPrintingId(null);
    }
  };

  const save = async (values: DraftEditorValues) => {
    if (!tenantCode || !userId || !editing) return;
    const saved = saveDraft({ ...values, id: editing.draft?.id, tenantCode, userId });
    if (!saved.ok) {
      toast.error(saved.message);
      return;
    }
    setEditing(null);
    try {
      await flushDrafts();
    } catch (failure) {
      toast.error(notSavedText(failure instanceof Error ? failure.message : String(failure)));
      return;
    }
    if (connected) {
      toast.success('Draft saved; syncing');
      void sync();
    } else {
      toast.success(SAVED_HERE_TEXT);
    }
  };

  return (
    <div>
      <PageHeader
        title="Offline drafts"
        description={PAGE_DESCRIPTION}
        actions={
          <>
            <Button variant="secondary" loading={refreshing} disabled={!connected} onClick={() => void refresh()}>
              {!refreshing && <RefreshCw aria-hidden="true" className="size-4" />}
              Refresh catalog
            </Button>
            <Button variant="secondary" loading={syncing} disabled={!connected || unsynced === 0} onClick={() => void sync()}>
              {!syncing && <UploadCloud aria-hidden="true" className="size-4" />}
              Sync now
            </Button>
            <Button disabled={catalog === null} onClick={() => setEditing({ draft: undefined })}>
              <FilePlus2 aria-hidden="true" className="size-4" />
              New draft
            </Button>
          </>
        }
      />
      <StatusStrip connected={connected} unsynced={unsynced} encrypted={encrypted} catalog={catalog} />
      <StorageProblems problems={problems} />
      {newestFirst.length === 0 ? (
        <EmptyState
          title="No offline drafts"
          description="Drafts you prepare without a connection appear here until they are synced and posted."
        />
      ) : (
        <div className="grid grid-cols-1 gap-4 xl:grid-cols-2">
          {newestFirst.map((draft) => (
            <DraftCard
              key={draft.id}
              draft={draft}
              catalog={catalog}
              connected={connected}
              printCount={slipCount(draft.id)}
              printing={printingId === draft.id}
              onPreview={() => setPreviewing(draft)}
              onPrint={() => void print(draft, slipPaper())}
              onReview={() => void navigate(`/sales/invoices/${draft.serverInvoiceId ?? ''}`)}
              onEdit={() => setEditing({ draft })}
              onDelete={() => setDeleting(draft)}
            />
          ))}
        </div>
      )}
      {editing && catalog && (
        <DraftEditorDialog
          draft={editing.draft}
          catalog={catalog}
          defaultWarehouseId={user?.defaultWarehouseId ?? undefined}
          onSave={(values) => void save(values)}
          onClose={() => setEditing(null)}
        />
      )}
      {previewing && (
        <SlipPreviewDialog
          draft={previewing}
          companyName={companyName}
          startPaper={slipPaper()}
          printCount={slipCount(previewing.id)}
          printing={printingId === previewing.id}
          onPrint={(format) => void print(previewing, format)}
          onClose={() => setPreviewing(null)}
        />
      )}
      <DeleteDraftDialog
        draft={deleting}
        onCancel={() => setDeleting(null)}
        onConfirm={() => {
          if (deleting) removeDraft(deleting.id);
          setDeleting(null);
        }}
      />
    </div>
  );
}
