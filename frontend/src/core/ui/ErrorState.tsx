import { AlertTriangle } from 'lucide-react';
import { toApiError } from '../api/apiError';
import { Button } from './Button';
import { cx } from './cx';

export interface ErrorStateProps {
  error: unknown;
  onRetry?: () => void;
  className?: string | undefined;
}

export function ErrorState({ error, onRetry, className }: ErrorStateProps) {
  const failure = toApiError(error);
  // Asking again cannot grant a permission the user lacks.
  const forbidden = failure.status === 403;
  return (
    <div role="alert" className={cx('flex flex-col items-center gap-2 px-4 py-10 text-center', className)}>
      <AlertTriangle aria-hidden="true" className="size-8 text-red-500" />
      <p className="font-semibold text-ink">
        {forbidden ? 'You do not have access to this page' : 'Something went wrong'}
      </p>
      <p className="max-w-md text-sm text-slate-600">{failure.message}</p>
      {failure.reference !== undefined && (
        <p className="text-xs text-slate-500">Reference: {failure.reference}</p>
      )}
      {onRetry !== undefined && !forbidden && (
        <Button variant="secondary" size="sm" className="mt-2" onClick={onRetry}>
          Try again
        </Button>
      )}
    </div>
  );
}
