import type { BadgeTone } from '../core/ui/Badge';
import type { OfflineDraft } from './types';

export interface DraftLabel {
  text: string;
  tone: BadgeTone;
}

/** How a draft's state reads on its card; the first matching condition decides. */
export function draftLabel(draft: Pick<OfflineDraft, 'status' | 'serverStatus' | 'documentNo'>): DraftLabel {
  if (draft.status === 'FAILED') return { text: 'Needs attention · not finalized', tone: 'red' };
  if (draft.status === 'PENDING') return { text: 'Pending · not finalized', tone: 'amber' };
  if (draft.serverStatus === 'POSTED') return { text: `Posted ${draft.documentNo ?? ''}`.trim(), tone: 'green' };
  if (draft.serverStatus === 'CANCELLED' || draft.serverStatus === 'MISSING') {
    return { text: draft.serverStatus.toLowerCase(), tone: 'slate' };
  }
  return { text: 'Synced · awaiting review, not finalized', tone: 'blue' };
}

/** A refused draft may be corrected; a pending one only until its first send has started. */
export function isEditable(draft: Pick<OfflineDraft, 'status' | 'sent'>): boolean {
  return draft.status === 'FAILED' || (draft.status === 'PENDING' && !draft.sent);
}

/** The first eight characters of the id: the draft's name on screen and on its request. */
export function shortId(id: string): string {
  return id.slice(0, 8);
}
