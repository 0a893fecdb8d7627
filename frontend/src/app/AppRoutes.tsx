import { lazy, Suspense, useEffect, type ReactNode } from 'react';
import { Navigate, Route, Routes, useLocation } from 'react-router';
// Direct module paths, not the folders' indexes: the entry module takes only what it names.
import { PublicOnlyGuard, SessionGuard, STARTING_LABEL } from '../core/routes/guards';
import { PageErrorBoundary } from '../core/routes/PageErrorBoundary';
import { SignInPage } from '../core/signin/SignInPage';
import { LoadingState } from '../core/ui/LoadingState';

// Everything behind the sign-in (the layout, the areas and what they need) is one module of its
// own: the entry module holds only what the public pages draw, so the sign-in page paints first.
const loadSignedIn = () => import('./SignedInRoutes');
const SignedInRoutes = lazy(() => loadSignedIn().then((module) => ({ default: module.SignedInRoutes })));
const OfflineRoutes = lazy(() => loadSignedIn().then((module) => ({ default: module.OfflineRoutes })));
// The other public pages are rarer than the sign-in and share a module of their own.
const loadPublic = () => import('../core/signin');
const RegisterPage = lazy(() => loadPublic().then((module) => ({ default: module.RegisterPage })));
const ForgotPasswordPage = lazy(() => loadPublic().then((module) => ({ default: module.ForgotPasswordPage })));
const ResetPasswordPage = lazy(() => loadPublic().then((module) => ({ default: module.ResetPasswordPage })));

/**
 * The sign-in page, which starts fetching the signed-in module at the user's first key or
 * click: after its own paint, and well before the credentials are sent.
 */
function SignInRoute() {
  useEffect(() => {
    const controller = new AbortController();
    const preload = () => {
      controller.abort();
      // Only a head start: the route asks for the module itself when it renders.
      loadSignedIn().catch(() => undefined);
    };
    for (const type of ['keydown', 'pointerdown'] as const) window.addEventListener(type, preload, { signal: controller.signal });
    return () => controller.abort();
  }, []);
  return <SignInPage />;
}

// A module that cannot be fetched shows its failure with a reload, not a blank window.
const starting = (children: ReactNode) => (
  <PageErrorBoundary>
    <Suspense fallback={<LoadingState label={STARTING_LABEL} className="min-h-screen" />}>{children}</Suspense>
  </PageErrorBoundary>
);

const SIGNED_IN = starting(<SignedInRoutes />);
const OFFLINE = starting(<OfflineRoutes />);

/** Every path of the client: the public pages, then everything else behind the session guard. */
export function AppRoutes() {
  return (
    <Routes>
      <Route path="/index.html" element={<StartPageRedirect />} />
      <Route path="/login" element={<PublicOnlyGuard><SignInRoute /></PublicOnlyGuard>} />
      <Route path="/register" element={<PublicOnlyGuard>{starting(<RegisterPage />)}</PublicOnlyGuard>} />
      <Route path="/forgot-password" element={starting(<ForgotPasswordPage />)} />
      <Route path="/reset-password" element={starting(<ResetPasswordPage />)} />
      <Route path="*" element={<SessionGuard layout={SIGNED_IN} offline={OFFLINE} />} />
    </Routes>
  );
}

// The desktop host opens its window on /index.html: that document is the dashboard's address,
// not a route, so a user signed in from it lands on the dashboard rather than "Page not found.".
function StartPageRedirect() {
  const { search, hash } = useLocation();
  return <Navigate to={{ pathname: '/', search, hash }} replace />;
}
