export { SessionGuard, PermissionGuard, PublicOnlyGuard, NO_ACCESS_TEXT, STARTING_LABEL, type FromState } from './guards';
export { lazyPage } from './lazyPage';
export { NotFound, NOT_FOUND_TEXT } from './NotFound';
export { PageErrorBoundary } from './PageErrorBoundary';
export { filterNavigation, holdsAny, isItemActive, type NavigationItem, type NavigationSection } from './navigation';
export {
  buildNavigation,
  isLazyPage,
  menuCodes,
  MENU_SECTIONS,
  type LazyPage,
  type MenuSection,
  type Screen,
  type ScreenMenu,
} from './screens';
