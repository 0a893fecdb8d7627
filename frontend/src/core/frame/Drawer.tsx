import { X } from 'lucide-react';
import { useEffect, useRef } from 'react';
import type { NavigationSection } from '../routes/navigation';
import { ProductLogo } from './logos';
import { NavigationList } from './NavigationList';

export interface DrawerProps {
  sections: readonly NavigationSection[];
  tenantName: string;
  onClose: () => void;
}

/** The narrow-window menu: the full navigation over a dimmed page. Rendered only while open. */
export function Drawer({ sections, tenantName, onClose }: DrawerProps) {
  const closeButton = useRef<HTMLButtonElement>(null);

  useEffect(() => {
    closeButton.current?.focus();
    const onKey = (event: KeyboardEvent) => {
      if (event.key === 'Escape') onClose();
    };
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, [onClose]);

  return (
    <div className="no-print fixed inset-0 z-40 lg:hidden">
      <div data-testid="menu-backdrop" aria-hidden="true" onClick={onClose} className="absolute inset-0 bg-slate-900/50 animate-fade-in" />
      <div
        role="dialog"
        aria-modal="true"
        aria-label="Menu"
        className="absolute inset-y-0 left-0 flex w-[288px] max-w-[85vw] flex-col bg-stone-900 text-stone-200 shadow-xl animate-slide-in-left"
      >
        <div className="flex items-start justify-between gap-2 border-b border-white/10 px-5 py-4">
          <div className="min-w-0">
            <ProductLogo on="dark" />
            <p className="mt-1 truncate text-xs text-stone-400">{tenantName}</p>
          </div>
          <button
            ref={closeButton}
            type="button"
            onClick={onClose}
            aria-label="Close menu"
            title="Close menu"
            className="flex size-8 items-center justify-center rounded-lg text-stone-400 hover:bg-white/5 hover:text-white"
          >
            <X aria-hidden="true" className="size-5" />
          </button>
        </div>
        <div className="min-h-0 flex-1 overflow-y-auto">
          <NavigationList sections={sections} collapsed={false} onNavigate={onClose} />
        </div>
      </div>
    </div>
  );
}
