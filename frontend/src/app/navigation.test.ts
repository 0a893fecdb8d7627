import { describe, expect, it } from 'vitest';
import type { PermissionCode } from '../core/auth';
import { buildNavigation, filterNavigation, isItemActive, menuCodes, type MenuSection, type Screen } from '../core/routes';
import { NAVIGATION, SCREENS } from './screens';

function labels(permissions: string[]): string[] {
  return filterNavigation(NAVIGATION, permissions).flatMap((section) => section.items.map((item) => item.label));
}

describe('navigation filter', () => {
  it.each([
    { permissions: [], expected: ['Settings'] },
    { permissions: ['WAREHOUSE_VIEW'], expected: ['Branches', 'Settings'] },
    { permissions: ['PRODUCT_VIEW'], expected: ['Products', 'Manufacturers', 'Settings'] },
    // A code that only opens a route (not the menu item) does not show the item.
    { permissions: ['PAYMENT_VIEW'], expected: ['Receipts', 'Customer accounts', 'Supplier payments', 'Settings'] },
    { permissions: ['DASHBOARD_VIEW', 'DELIVERY_UPDATE'], expected: ['Dashboard', 'Deliveries', 'Settings'] },
  ])('with $permissions shows $expected', ({ permissions, expected }) => {
    expect(labels(permissions)).toEqual(expected);
  });

  it('drops sections left without items and keeps the order of the table', () => {
    const sections = filterNavigation(NAVIGATION, ['INVENTORY_VIEW', 'SALES_VIEW']);
    expect(sections.map((section) => section.title)).toEqual(['Sales', 'Inventory', 'Administration']);
    expect(sections[0]?.items.map((item) => item.to)).toEqual([
      '/sales/invoices',
      '/sales/receipts',
      '/sales/returns',
      '/sales/accounts',
    ]);
  });

  it('gives every item an icon of its own', () => {
    const items = NAVIGATION.flatMap((section) => section.items);
    expect(items).toHaveLength(40);
    expect(new Set(items.map((item) => item.icon)).size).toBe(items.length);
  });
});

describe('highlighted item', () => {
  it.each([
    ['/', '/', true],
    ['/', '/products', false],
    ['/products', '/products', true],
    ['/products', '/products/42', true],
    ['/sales/invoices', '/sales/invoices/new', true],
    // Not a path below: only a shared text prefix.
    ['/sales/returns', '/sales/returnsx', false],
    ['/settings/account', '/settings', false],
  ])('item %s on path %s: %s', (item, path, active) => {
    expect(isItemActive(item, path)).toBe(active);
  });
});

describe('screens and menu from one declaration', () => {
  const guardAdmits = (screen: Screen, code: PermissionCode) => screen.anyOf.length === 0 || screen.anyOf.includes(code);

  it('never offers a path whose guard would refuse a user the item is shown to', () => {
    for (const item of NAVIGATION.flatMap((section) => section.items)) {
      const screen = SCREENS.find((candidate) => `/${candidate.path}` === item.to);
      expect(screen, item.to).toBeDefined();
      for (const code of item.anyOf) expect(guardAdmits(screen!, code), `${item.to} for ${code}`).toBe(true);
    }
  });

  it('declares every path once', () => {
    const paths = SCREENS.map((screen) => screen.path);
    expect(new Set(paths).size).toBe(paths.length);
  });

  it.each([
    // Opened by the route, yet not offered in the menu.
    ['tax-profiles', 'PRODUCT_VIEW', true, false],
    ['tax-profiles', 'GST_VIEW', true, true],
    ['accounting/accounts', 'PAYMENT_VIEW', true, false],
    ['manufacturers', 'PRODUCT_VIEW', true, true],
  ] as const)('/%s with %s: route %s, menu %s', (path, code, route, menu) => {
    const screen = SCREENS.find((candidate) => candidate.path === path)!;
    expect(guardAdmits(screen, code)).toBe(route);
    expect(menuCodes(screen).includes(code)).toBe(menu);
  });

  it('drops menu codes the guard refuses, and refuses a menu item no code of its guard shows', () => {
    const icon = NAVIGATION[0]!.items[0]!.icon;
    const screen: Screen = { path: 'x', anyOf: ['SALES_VIEW'], page: null, menu: { label: 'X', icon, order: 1, anyOf: ['SALES_VIEW', 'USER_VIEW'] } };
    expect(menuCodes(screen)).toEqual(['SALES_VIEW']);
    expect(() => menuCodes({ ...screen, menu: { label: 'X', icon, order: 1, anyOf: ['USER_VIEW'] } })).toThrow(/names no code/);
  });

  it('orders sections as the menu does and items by their declared order', () => {
    const icon = NAVIGATION[0]!.items[0]!.icon;
    const screen = (path: string, section: MenuSection | undefined, order: number): Screen => ({
      path,
      anyOf: [],
      page: null,
      menu: { label: path, icon, order, ...(section !== undefined && { section }) },
    });
    const built = buildNavigation([screen('b', 'Sales', 2), screen('a', 'Sales', 1), screen('m', 'Masters', 5), screen('top', undefined, 9)]);
    expect(built.map((section) => [section.title, section.items.map((item) => item.to)])).toEqual([
      [undefined, ['/top']],
      ['Masters', ['/m']],
      ['Sales', ['/a', '/b']],
    ]);
  });
});
