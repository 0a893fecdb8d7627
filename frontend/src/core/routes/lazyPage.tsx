import { lazy, Suspense, type ComponentType } from 'react';
import type { PermissionCode } from '../auth/permissionCodes';
import { LoadingState } from '../ui';
import { PermissionGuard } from './guards';

/**
 * A page kept out of the entry module: its module is fetched the first time the route renders
 * (after the permission guard lets the user through), with the loading indicator meanwhile.
 */
export function lazyPage(load: () => Promise<{ default: ComponentType }>, anyOf: readonly PermissionCode[]) {
  const Page = lazy(load);
  return function LazyPage() {
    return (
      <PermissionGuard anyOf={anyOf}>
        <Suspense fallback={<LoadingState />}>
          <Page />
        </Suspense>
      </PermissionGuard>
    );
  };
}
