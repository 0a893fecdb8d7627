import { PanelLeftClose, PanelLeftOpen } from 'lucide-react';
import { cx } from '../ui';
import type { NavigationSection } from '../routes/navigation';
import { MakerLogo, ProductLogo } from './logos';
import { NavigationList } from './NavigationList';

export interface SidebarProps {
  sections: readonly NavigationSection[];
  tenantName: string;
  collapsed: boolean;
  onToggle: () => void;
}

/** The wide-window navigation column: 240 px, or 72 px collapsed. */
export function Sidebar({ sections, tenantName, collapsed, onToggle }: SidebarProps) {
  const toggleLabel = collapsed ? 'Expand sidebar' : 'Collapse sidebar';
  const ToggleIcon = collapsed ? PanelLeftOpen : PanelLeftClose;
  return (
    <aside
      data-collapsed={collapsed}
      className={cx(
        'no-print sticky top-0 hidden h-screen shrink-0 flex-col bg-stone-900 text-stone-200 transition-[width] duration-200 lg:flex',
        collapsed ? 'w-[72px]' : 'w-[240px]',
      )}
    >
      <div className={cx('flex flex-col gap-1 border-b border-white/10 py-4', collapsed ? 'items-center px-2' : 'px-5')}>
        <ProductLogo on="dark" mark={collapsed} />
        {!collapsed && <p className="truncate text-xs text-stone-400">{tenantName}</p>}
      </div>
      <div className="min-h-0 flex-1 overflow-y-auto">
        <NavigationList sections={sections} collapsed={collapsed} />
      </div>
      <div
        className={cx(
          'flex items-center gap-2 border-t border-white/10 py-3',
          collapsed ? 'justify-center px-2' : 'justify-between px-4',
        )}
      >
        {!collapsed && (
          <p className="flex items-center gap-1.5 text-[0.6875rem] text-stone-400">
            Powered by <MakerLogo on="dark" />
          </p>
        )}
        <button
          type="button"
          onClick={onToggle}
          aria-label={toggleLabel}
          title={toggleLabel}
          className="flex size-8 items-center justify-center rounded-lg text-stone-400 hover:bg-white/5 hover:text-white"
        >
          <ToggleIcon aria-hidden="true" className="size-[1.125rem]" />
        </button>
      </div>
    </aside>
  );
}
