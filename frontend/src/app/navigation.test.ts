import { describe, expect, it } from 'vitest';
import { filterNavigation, isItemActive } from '../core/routes';
import { NAVIGATION } from './screens';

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
    expect(items).toHaveLength(39);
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
