import { Loader2 } from 'lucide-react';
import { cx } from './cx';

export function Spinner({ className }: { className?: string | undefined }) {
  return <Loader2 aria-hidden="true" className={cx('size-4 shrink-0 animate-spin', className)} />;
}
