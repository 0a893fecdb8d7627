import { Link, useLocation } from 'react-router';
import { cx } from '../ui';
import { isItemActive, type NavigationSection } from '../routes/navigation';

export interface NavigationListProps {
  sections: readonly NavigationSection[];
  collapsed: boolean;
  /** Called after an item is chosen (the drawer closes itself with it). */
  onNavigate?: () => void;
}

export function NavigationList({ sections, collapsed, onNavigate }: NavigationListProps) {
  const { pathname } = useLocation();
  return (
    <nav aria-label="Main" className="flex flex-col gap-1 px-3 py-2">
      {sections.map((section, index) => (
        <div key={section.title ?? `section-${index}`} className="flex flex-col gap-0.5">
          {section.title !== undefined &&
            (collapsed ? (
              <hr className="mx-2 my-2 border-white/10" />
            ) : (
              <p className="px-3 pt-3 pb-1 text-[0.6875rem] font-semibold tracking-wider text-stone-400 uppercase">
                {section.title}
              </p>
            ))}
          <ul className="flex flex-col gap-0.5">
            {section.items.map((item) => {
              const active = isItemActive(item.to, pathname);
              const Icon = item.icon;
              return (
                <li key={item.to}>
                  <Link
                    to={item.to}
                    onClick={onNavigate}
                    aria-current={active ? 'page' : undefined}
                    title={collapsed ? item.label : undefined}
                    className={cx(
                      'flex h-9 items-center gap-3 rounded-lg text-sm transition-colors',
                      collapsed ? 'justify-center px-0' : 'px-3',
                      active
                        ? 'bg-brand-500/15 font-medium text-brand-300'
                        : 'text-stone-300 hover:bg-white/5 hover:text-white',
                    )}
                  >
                    <Icon aria-hidden="true" className={cx('size-[1.125rem] shrink-0', active && 'text-brand-400')} />
                    <span className={collapsed ? 'sr-only' : 'truncate'}>{item.label}</span>
                  </Link>
                </li>
              );
            })}
          </ul>
        </div>
      ))}
    </nav>
  );
}
