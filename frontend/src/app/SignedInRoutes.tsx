import type { ComponentType } from 'react';
import { Route, Routes } from 'react-router';
import { useAuth } from '../core/auth';
import { AppLayout, OfflineFrame } from '../core/frame';
import { isLazyPage, lazyPage, NotFound, PermissionGuard, type LazyPage, type Screen } from '../core/routes';
import { OfflineDraftsPage, PendingDraftsChip } from '../pages/offline';
import { NAVIGATION, SCREENS } from './screens';

// Screens that share a loader and a guard share one component, so moving between their paths
// keeps the page (and what was typed on it) instead of mounting it afresh.
const lazyComponents = new Map<string, Map<LazyPage['load'], ComponentType>>();

function lazyComponent(page: LazyPage, anyOf: Screen['anyOf']): ComponentType {
  const guardKey = anyOf.join(',');
  const byLoader = lazyComponents.get(guardKey) ?? new Map<LazyPage['load'], ComponentType>();
  lazyComponents.set(guardKey, byLoader);
  let component = byLoader.get(page.load);
  if (component === undefined) {
    component = lazyPage(() => page.load().then((loaded) => ({ default: loaded })), anyOf);
    byLoader.set(page.load, component);
  }
  return component;
}

function screenElement(screen: Screen) {
  const { page, anyOf } = screen;
  if (page === null) return null;
  if (isLazyPage(page)) {
    const Page = lazyComponent(page, anyOf);
    return <Page />;
  }
  const Page = page;
  return anyOf.length === 0 ? (
    <Page />
  ) : (
    <PermissionGuard anyOf={anyOf}>
      <Page />
    </PermissionGuard>
  );
}

const BUILT_SCREENS = SCREENS.filter((screen) => screen.page !== null);

/** The header's pending-drafts chip for the signed-in user. */
function HeaderExtras() {
  const { user, tenant } = useAuth();
  if (user === null || tenant === null) return null;
  return <PendingDraftsChip tenantCode={tenant.code} userId={String(user.id)} />;
}

const LAYOUT = <AppLayout navigation={NAVIGATION} headerExtras={<HeaderExtras />} />;

/**
 * Each area's screens inside the layout, for a signed-in user. Paths without a built page show
 * "Page not found." inside the layout.
 */
export function SignedInRoutes() {
  return (
    <Routes>
      <Route element={LAYOUT}>
        {BUILT_SCREENS.map((screen) =>
          screen.path === '' ? (
            <Route key="index" index element={screenElement(screen)} />
          ) : (
            <Route key={screen.path} path={screen.path} element={screenElement(screen)} />
          ),
        )}
        <Route path="*" element={<NotFound />} />
      </Route>
    </Routes>
  );
}

/** The reduced frame while the service cannot be reached. */
export function OfflineRoutes() {
  return <OfflineFrame offlineWork={<OfflineDraftsPage />} />;
}
