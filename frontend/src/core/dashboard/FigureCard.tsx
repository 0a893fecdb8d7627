import { ChevronRight, type LucideIcon } from 'lucide-react';
import type { ReactNode } from 'react';
import { Link } from 'react-router';
import { cx } from '../ui';

export type Tone = 'orange' | 'violet' | 'sky' | 'emerald' | 'amber' | 'rose' | 'teal' | 'red';

// The icon's square and the faint wave at the lower right, per tone.
const TONES: Record<Tone, { square: string; wave: string }> = {
  orange: { square: 'bg-orange-100 text-orange-600', wave: '#fb923c' },
  violet: { square: 'bg-violet-100 text-violet-600', wave: '#a78bfa' },
  sky: { square: 'bg-sky-100 text-sky-600', wave: '#60a5fa' },
  emerald: { square: 'bg-emerald-100 text-emerald-600', wave: '#34d399' },
  amber: { square: 'bg-amber-100 text-amber-600', wave: '#fbbf24' },
  rose: { square: 'bg-rose-100 text-rose-600', wave: '#fb7185' },
  teal: { square: 'bg-teal-100 text-teal-600', wave: '#2dd4bf' },
  red: { square: 'bg-red-100 text-red-600', wave: '#f87171' },
};

export interface FigureCardProps {
  label: string;
  value: string;
  sub?: string | undefined;
  to?: string | undefined;
  tone: Tone;
  icon: LucideIcon;
  /** Entrance delay in milliseconds. */
  delay: number;
  /** A chevron beside the label when the card is linked. */
  chevron?: boolean;
  /** The value in the brand colour instead of black. */
  accent?: boolean;
}

function Wave({ colour }: { colour: string }) {
  return (
    <svg aria-hidden="true" viewBox="0 0 120 40" className="pointer-events-none absolute bottom-0 right-0 h-10 w-32 opacity-20">
      <path d="M0 30 C20 10 40 40 60 24 S100 8 120 20 L120 40 L0 40 Z" fill={colour} />
    </svg>
  );
}

export function FigureCard({ label, value, sub, to, tone, icon: Icon, delay, chevron = false, accent = false }: FigureCardProps) {
  const colours = TONES[tone];
  const body: ReactNode = (
    <>
      <div className="flex items-start justify-between gap-3">
        <p className="flex items-center gap-1 text-sm font-medium text-slate-600">
          {label}
          {chevron && to !== undefined && <ChevronRight aria-hidden="true" className="size-3.5" />}
        </p>
        <span className={cx('inline-flex size-9 items-center justify-center rounded-lg', colours.square)}>
          <Icon aria-hidden="true" className="size-5" />
        </span>
      </div>
      <p className={cx('mt-2 text-xl font-semibold tabular-nums', accent ? 'text-brand-600' : 'text-ink')}>{value}</p>
      {sub !== undefined && <p className="mt-1 text-xs text-slate-500">{sub}</p>}
      <Wave colour={colours.wave} />
    </>
  );
  const className =
    'relative block overflow-hidden rounded-xl border border-slate-200 bg-white p-4 shadow-sm animate-fade-up';
  const style = { animationDelay: `${delay}ms` };
  if (to === undefined) {
    return (
      <div className={className} style={style} data-tone={tone}>
        {body}
      </div>
    );
  }
  return (
    <Link to={to} className={cx(className, 'hover:border-brand-300 focus-visible:outline-2')} style={style} data-tone={tone}>
      {body}
    </Link>
  );
}
