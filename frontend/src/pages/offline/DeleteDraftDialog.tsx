import { ConfirmDialog } from '../../core/ui';
import type { OfflineDraft } from '../../offline';

interface DeleteWording {
  title: string;
  message: string;
  confirmLabel: string;
}

/** What deleting costs depends on how far the draft got towards the server. */
export function deleteWording(draft: Pick<OfflineDraft, 'status' | 'sent'>): DeleteWording {
  if (draft.status === 'SYNCED') {
    return {
      title: 'Remove from this device?',
      message: 'The draft is already on the server and stays there; only this device’s copy is removed.',
      confirmLabel: 'Remove',
    };
  }
  if (draft.status === 'PENDING' && draft.sent) {
    return {
      title: 'Delete this draft?',
      message:
        'This draft was sent but the server’s answer never arrived: it may already be an unposted draft on the server, which this does not remove. Deleting the device copy cannot be undone.',
      confirmLabel: 'Delete',
    };
  }
  return {
    title: 'Delete this draft?',
    message: 'This draft has not reached the server. Deleting it cannot be undone.',
    confirmLabel: 'Delete',
  };
}

export function DeleteDraftDialog({ draft, onConfirm, onCancel }: { draft: OfflineDraft | null; onConfirm: () => void; onCancel: () => void }) {
  const wording = draft ? deleteWording(draft) : { title: '', message: '', confirmLabel: '' };
  return <ConfirmDialog open={draft !== null} danger {...wording} onConfirm={onConfirm} onCancel={onCancel} />;
}
