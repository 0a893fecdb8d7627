import { Search } from 'lucide-react';
import type { ReactNode } from 'react';
import { cx } from './cx';

export interface SearchBarProps {
  value: string;
  onChange: (text: string) => void;
  placeholder?: string | undefined;
  /** Filter controls shown to the right of the search box. */
  children?: ReactNode;
  className?: string | undefined;
}

export function SearchBar({ value, onChange, placeholder = 'Search…', children, className }: SearchBarProps) {
  return (
    <div className={cx('mb-4 flex flex-wrap items-center gap-3', className)}>
      <div className="relative min-w-56 flex-1">
        <Search aria-hidden="true" className="pointer-events-none absolute top-1/2 left-3 size-4 -translate-y-1/2 text-slate-400" />
        <input
          type="search"
          aria-label="Search"
          placeholder={placeholder}
          value={value}
          onChange={(event) => onChange(event.target.value)}
          className="h-10 w-full rounded-lg border border-slate-300 bg-white pr-3 pl-9 text-sm text-ink placeholder:text-slate-400 focus:border-brand-500 focus:ring-2 focus:ring-brand-200 focus:outline-none"
        />
      </div>
      {children !== undefined && <div className="flex flex-wrap items-center gap-3">{children}</div>}
    </div>
  );
}
