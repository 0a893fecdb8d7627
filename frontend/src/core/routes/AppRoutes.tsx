import { Route, Routes } from 'react-router';
import { DashboardPage } from '../dashboard';
import { AppLayout, OfflineFrame } from '../frame';
import {
  ForgotPasswordPage,
  RegisterPage,
  ResetPasswordPage,
  SignInPage,
} from '../signin';
import { AccountSettingsPage } from '../../pages/admin/AccountSettingsPage';
import { PublicOnlyGuard, SessionGuard } from './guards';
import { lazyPage } from './lazyPage';
import { NotFound } from './NotFound';

const UsersPage = lazyPage(
  () => import('../../pages/admin/UsersPage').then((module) => ({ default: module.UsersPage })),
  ['USER_VIEW'],
);
const RolesPage = lazyPage(
  () => import('../../pages/admin/RolesPage').then((module) => ({ default: module.RolesPage })),
  ['ROLE_VIEW'],
);

/**
 * Every path of the client. Pages kept out of the entry module are declared at module level with
 * `lazyPage` and their permission codes, e.g.
 *   const UsersPage = lazyPage(
 *     () => import('../../pages/admin/UsersPage').then((module) => ({ default: module.UsersPage })),
 *     ['USER_VIEW'],
 *   );
 * Entry-module pages behind a permission sit inside `PermissionGuard`. Paths without a route show
 * "Page not found." inside the layout.
 */
export function AppRoutes() {
  return (
    <Routes>
      <Route path="/login" element={<PublicOnlyGuard><SignInPage /></PublicOnlyGuard>} />
      <Route path="/register" element={<PublicOnlyGuard><RegisterPage /></PublicOnlyGuard>} />
      <Route path="/forgot-password" element={<ForgotPasswordPage />} />
      <Route path="/reset-password" element={<ResetPasswordPage />} />
      <Route element={<SessionGuard layout={<AppLayout />} offline={<OfflineFrame />} />}>
        <Route index element={<DashboardPage />} />
        <Route path="settings/account" element={<AccountSettingsPage />} />
        <Route path="settings/users" element={<UsersPage />} />
        <Route path="settings/roles" element={<RolesPage />} />
        <Route path="*" element={<NotFound />} />
      </Route>
    </Routes>
  );
}
