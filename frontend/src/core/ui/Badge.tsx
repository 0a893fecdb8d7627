import type { ReactNode } from 'react';
import { codeText } from '../format/format';
import { cx } from './cx';

export type BadgeTone = 'slate' | 'green' | 'red' | 'amber' | 'blue';

const TONES: Record<BadgeTone, string> = {
  slate: 'bg-slate-100 text-slate-700 ring-slate-200',
  green: 'bg-green-50 text-green-700 ring-green-200',
  red: 'bg-red-50 text-red-700 ring-red-200',
  amber: 'bg-amber-50 text-amber-800 ring-amber-200',
  // The brand colour stands in for blue.
  blue: 'bg-brand-50 text-brand-800 ring-brand-200',
};

export function Badge({ tone = 'slate', className, children }: { tone?: BadgeTone; className?: string | undefined; children: ReactNode }) {
  return (
    <span
      className={cx(
        'inline-flex items-center rounded-full px-2 py-0.5 text-[11px] font-semibold tracking-wide uppercase ring-1 ring-inset',
        TONES[tone],
        className,
      )}
    >
      {children}
    </span>
  );
}

const STATUS_TONES: Readonly<Record<string, BadgeTone>> = {
  ACTIVE: 'green',
  POSTED: 'green',
  PAID: 'green',
  DELIVERED: 'green',
  RECEIVED: 'green',
  SUCCEEDED: 'green',
  OPEN: 'green',
  COMPLETED: 'green',
  CANCELLED: 'red',
  REVERSED: 'red',
  FAILED: 'red',
  EXPIRED: 'red',
  QUARANTINED: 'red',
  REJECTED: 'red',
  DRAFT: 'amber',
  PENDING: 'amber',
  PARTIAL: 'amber',
  IN_TRANSIT: 'amber',
  DISPATCHED: 'amber',
  PARTIALLY_PAID: 'amber',
};

export function statusTone(status: string): BadgeTone {
  return STATUS_TONES[status] ?? 'slate';
}

export function StatusBadge({ status, className }: { status: string; className?: string | undefined }) {
  return (
    <Badge tone={statusTone(status)} className={className}>
      {codeText(status)}
    </Badge>
  );
}
