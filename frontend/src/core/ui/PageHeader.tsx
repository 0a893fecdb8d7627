import type { ReactNode } from 'react';
import { useLocation } from 'react-router';
import { cx } from './cx';
import { pageBanner } from './pageBanner';

export interface PageHeaderProps {
  title: ReactNode;
  description?: ReactNode;
  actions?: ReactNode;
  icon?: ReactNode;
  /** Picture behind the header; by default the banner of the current path. */
  banner?: string;
  className?: string | undefined;
}

export function PageHeader({ title, description, actions, icon, banner, className }: PageHeaderProps) {
  const { pathname } = useLocation();
  const picture = banner ?? pageBanner(pathname);
  return (
    <header
      className={cx(
        'relative mb-5 flex flex-wrap items-start justify-between gap-4 overflow-hidden rounded-xl px-1 py-3',
        'animate-fade-up',
        className,
      )}
    >
      <img
        src={picture}
        alt=""
        aria-hidden="true"
        className="pointer-events-none absolute inset-y-0 left-1/2 h-full w-auto max-w-none -translate-x-1/2 object-cover opacity-80 [mask-image:linear-gradient(to_right,transparent,black_60%)]"
      />
      <div className="relative flex min-w-0 items-start gap-3">
        {icon !== undefined && (
          <span className="flex size-10 shrink-0 items-center justify-center rounded-lg bg-brand-100 text-brand-700">
            {icon}
          </span>
        )}
        <div className="min-w-0">
          <h1 className="text-xl font-semibold text-ink">{title}</h1>
          {description !== undefined && <p className="mt-0.5 text-sm text-slate-600">{description}</p>}
        </div>
      </div>
      {actions !== undefined && (
        <div className="relative flex flex-wrap items-center justify-end gap-2">{actions}</div>
      )}
    </header>
  );
}
