export { OfflineDraftsPage } from './OfflineDraftsPage';
export { PendingDraftsChip, pendingDraftsText } from './PendingDraftsChip';
