import { useCallback, useMemo, useState, type ReactNode } from 'react';
import { Outlet, useLocation } from 'react-router';
import { useAuth } from '../auth';
import { PageErrorBoundary } from '../routes/PageErrorBoundary';
import { filterNavigation, type NavigationSection } from '../routes/navigation';
import { useSidebarCollapsed } from './collapse';
import { Drawer } from './Drawer';
import { Header } from './Header';
import { Sidebar } from './Sidebar';
import { UpdateBanner } from './UpdateBanner';

export interface AppLayoutProps {
  /** The whole menu; each user sees the items their permissions open. */
  navigation: readonly NavigationSection[];
  /** Shown in the header before the notification bell (the pending offline drafts chip). */
  headerExtras?: ReactNode;
}

/** The signed-in frame: sidebar (or drawer), header and the routed page. */
export function AppLayout({ navigation, headerExtras }: AppLayoutProps) {
  const { user, tenant, can } = useAuth();
  const { pathname } = useLocation();
  const [collapsed, toggleCollapsed] = useSidebarCollapsed();
  const [menuOpen, setMenuOpen] = useState(false);
  const closeMenu = useCallback(() => setMenuOpen(false), []);
  const permissions = user?.permissions;
  const sections = useMemo(() => filterNavigation(navigation, permissions ?? []), [navigation, permissions]);

  // The session guard renders this only while authenticated, when both are held.
  if (user === null || tenant === null) return null;

  return (
    <div className="flex min-h-screen">
      <Sidebar sections={sections} tenantName={tenant.name} collapsed={collapsed} onToggle={toggleCollapsed} />
      {menuOpen && <Drawer sections={sections} tenantName={tenant.name} onClose={closeMenu} />}
      <div className="flex min-w-0 flex-1 flex-col">
        <Header user={user} tenant={tenant} extras={headerExtras} showBell={can('NOTIFICATION_VIEW')} onOpenMenu={() => setMenuOpen(true)} />
        <UpdateBanner />
        <main className="mx-auto w-full max-w-[1600px] flex-1 px-4 py-5 sm:px-6">
          <PageErrorBoundary key={pathname}>
            <Outlet />
          </PageErrorBoundary>
        </main>
      </div>
    </div>
  );
}
