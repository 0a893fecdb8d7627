import type { ReactNode } from 'react';
import { cx } from './cx';

export interface EmptyStateProps {
  title: ReactNode;
  description?: ReactNode;
  action?: ReactNode;
  className?: string | undefined;
}

export function EmptyState({ title, description, action, className }: EmptyStateProps) {
  return (
    <div className={cx('flex flex-col items-center gap-2 px-4 py-10 text-center animate-fade-in', className)}>
      <img src="/empty-state.png" alt="" aria-hidden="true" className="h-28 w-auto" />
      <p className="font-semibold text-ink">{title}</p>
      {description !== undefined && <p className="max-w-md text-sm text-slate-600">{description}</p>}
      {action !== undefined && <div className="mt-2">{action}</div>}
    </div>
  );
}
