import type { ReactNode } from 'react';
import { useAuth } from '../auth';
import { PageHeader } from '../ui';

export const WELCOME_BANNER = '/welcome-banner.png';

export interface WelcomeHeaderProps {
  /** Shown after the tenant's name once figures have arrived, e.g. " · Figures as of …". */
  descriptionSuffix?: ReactNode;
  actions?: ReactNode;
}

/**
 * "Welcome, {name}". Holders of DASHBOARD_VIEW get the welcome picture and the name in the brand
 * colour; everyone else the plain page header.
 */
export function WelcomeHeader({ descriptionSuffix, actions }: WelcomeHeaderProps) {
  const { user, tenant, can } = useAuth();
  const fullName = user?.fullName ?? '';
  const tenantName = tenant?.name ?? '';

  if (!can('DASHBOARD_VIEW')) {
    return <PageHeader title={`Welcome, ${fullName}`} description={tenantName} />;
  }
  return (
    <PageHeader
      banner={WELCOME_BANNER}
      title={
        <>
          Welcome, <span className="text-brand-600">{fullName}</span>{' '}
          <span aria-hidden="true">👋</span>
        </>
      }
      description={
        <>
          {tenantName}
          {descriptionSuffix}
        </>
      }
      {...(actions !== undefined && { actions })}
    />
  );
}
