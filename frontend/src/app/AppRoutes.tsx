import type { ComponentType } from 'react';
import { Navigate, Route, Routes, useLocation } from 'react-router';
import { useAuth } from '../core/auth';
import { AppLayout, OfflineFrame } from '../core/frame';
import {
  isLazyPage,
  lazyPage,
  NotFound,
  PermissionGuard,
  PublicOnlyGuard,
  SessionGuard,
  type LazyPage,
  type Screen,
} from '../core/routes';
import { ForgotPasswordPage, RegisterPage, ResetPasswordPage, SignInPage } from '../core/signin';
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
const OFFLINE_FRAME = <OfflineFrame offlineWork={<OfflineDraftsPage />} />;

/**
 * Every path of the client: the public pages, then each area's screens inside the session guard
 * and the layout. Paths without a built page show "Page not found." inside the layout.
 */
export function AppRoutes() {
  return (
    <Routes>
      <Route path="/index.html" element={<StartPageRedirect />} />
      <Route path="/login" element={<PublicOnlyGuard><SignInPage /></PublicOnlyGuard>} />
      <Route path="/register" element={<PublicOnlyGuard><RegisterPage /></PublicOnlyGuard>} />
      <Route path="/forgot-password" element={<ForgotPasswordPage />} />
      <Route path="/reset-password" element={<ResetPasswordPage />} />
      <Route element={<SessionGuard layout={LAYOUT} offline={OFFLINE_FRAME} />}>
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

// The desktop host opens its window on /index.html: that document is the dashboard's address,
// not a route, so a user signed in from it lands on the dashboard rather than "Page not found.".
function StartPageRedirect() {
  const { search, hash } = useLocation();
  return <Navigate to={{ pathname: '/', search, hash }} replace />;
}
