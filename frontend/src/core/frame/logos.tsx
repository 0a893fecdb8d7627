import { cx } from '../ui/cx';

type Background = 'light' | 'dark';

/** The product's logo: the word mark, or the square mark where space is short. */
export function ProductLogo({
  on,
  mark = false,
  className,
}: {
  on: Background;
  mark?: boolean;
  className?: string;
}) {
  const src = mark ? `/logo-mark-${on}.png` : `/logo-${on}.png`;
  return <img src={src} alt="Corvandel" className={cx(mark ? 'size-9' : 'h-8 w-auto', className)} />;
}

export function MakerLogo({ on, className }: { on: Background; className?: string }) {
  const src = on === 'dark' ? '/nostrafin-logo-dark.png' : '/nostrafin-logo.png';
  return <img src={src} alt="Nostrafin" className={cx('h-4 w-auto', className)} />;
}
