import type { LucideIcon } from 'lucide-react';
import type { ComponentType } from 'react';
import type { PermissionCode } from '../auth/permissionCodes';
import type { NavigationItem, NavigationSection } from './navigation';

/** Menu sections, in the order the sidebar shows them; the untitled one comes first. */
export const MENU_SECTIONS = [
  undefined,
  'Masters',
  'Sales',
  'Purchases',
  'Inventory',
  'Delivery',
  'Accounts',
  'Administration',
] as const;
export type MenuSection = Exclude<(typeof MENU_SECTIONS)[number], undefined>;

export interface ScreenMenu {
  label: string;
  icon: LucideIcon;
  /** Absent: the untitled first section. */
  section?: MenuSection;
  /** Position within the section; lower first. */
  order: number;
  /**
   * Codes that show the item, when fewer than open the page (GST rates open for PRODUCT_VIEW
   * without being offered to it). Codes the page's guard would refuse are dropped, so the menu
   * never offers a page that refuses the user.
   */
  anyOf?: readonly PermissionCode[];
}

/** A page kept out of the entry module, fetched the first time its route opens. */
export interface LazyPage {
  load: () => Promise<ComponentType>;
}

/**
 * One screen of an area, declared once in that area's routes.ts: the route table and the menu
 * are both built from these.
 */
export interface Screen {
  /** Path inside the signed-in layout, without the leading slash; '' for the index. */
  path: string;
  /** The guard's "any of" list; empty: open to every signed-in user, with no guard. */
  anyOf: readonly PermissionCode[];
  /** The page; null while the screen is not built yet (its path shows "Page not found."). */
  page: ComponentType | LazyPage | null;
  menu?: ScreenMenu;
}

export const isLazyPage = (page: Screen['page']): page is LazyPage =>
  page !== null && typeof page === 'object' && 'load' in page;

/** The codes that show a screen's menu item: the menu's own list within what the guard admits. */
export function menuCodes(screen: Screen): readonly PermissionCode[] {
  const wanted = screen.menu?.anyOf ?? screen.anyOf;
  if (screen.anyOf.length === 0) return wanted;
  const shown = wanted.filter((code) => screen.anyOf.includes(code));
  if (shown.length === 0) throw new Error(`The menu item of /${screen.path} names no code its page admits`);
  return shown;
}

/** The sidebar's sections from the screens that have a menu entry, in section and item order. */
export function buildNavigation(screens: readonly Screen[]): NavigationSection[] {
  const withMenu = screens.filter((screen): screen is Screen & { menu: ScreenMenu } => screen.menu !== undefined);
  return MENU_SECTIONS.map((title) => {
    const items: NavigationItem[] = withMenu
      .filter((screen) => screen.menu.section === title)
      .sort((a, b) => a.menu.order - b.menu.order)
      .map((screen) => ({
        label: screen.menu.label,
        to: `/${screen.path}`,
        icon: screen.menu.icon,
        anyOf: menuCodes(screen),
      }));
    return title === undefined ? { items } : { title, items };
  }).filter((section) => section.items.length > 0);
}
