export { AppLayout, type AppLayoutProps } from './AppLayout';
export { OfflineFrame, reconnectFailureText, type OfflineFrameProps } from './OfflineFrame';
export { initials } from './initials';
export { initialCollapsed, useSidebarCollapsed, WIDE_WINDOW_PX } from './collapse';
export { unreadBadge, UNREAD_COUNT_KEY, UNREAD_POLL_MS } from './NotificationBell';
export { ProductLogo, MakerLogo } from './logos';
