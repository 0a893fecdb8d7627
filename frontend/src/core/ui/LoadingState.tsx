import { cx } from './cx';
import { Spinner } from './Spinner';

export function LoadingState({ label = 'Loading…', className }: { label?: string; className?: string | undefined }) {
  return (
    <div role="status" className={cx('flex items-center justify-center gap-2 py-10 text-sm text-slate-600', className)}>
      <Spinner className="text-brand-500" />
      <span>{label}</span>
    </div>
  );
}
