export { OfflineDraftsPage } from './OfflineDraftsPage';
