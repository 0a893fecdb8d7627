import {
  ArrowLeftRight,
  Banknote,
  Bell,
  BookOpen,
  BookUser,
  Boxes,
  Building2,
  CalendarClock,
  ChartColumn,
  ClipboardCheck,
  CloudOff,
  Factory,
  FileInput,
  FileSpreadsheet,
  FileText,
  GitBranch,
  Handshake,
  LayoutDashboard,
  Library,
  ListTree,
  type LucideIcon,
  Package,
  PackageMinus,
  Percent,
  Receipt,
  Route,
  Scale,
  ScanBarcode,
  ScrollText,
  Settings,
  ShieldCheck,
  ShoppingCart,
  SlidersHorizontal,
  Tags,
  Truck,
  Undo2,
  UserCog,
  Users,
  ClipboardList,
  Landmark,
} from 'lucide-react';

export interface NavigationItem {
  label: string;
  to: string;
  icon: LucideIcon;
  /** Shown when the user holds any of these codes; empty: every signed-in user. */
  anyOf: readonly string[];
}

export interface NavigationSection {
  title?: string;
  items: readonly NavigationItem[];
}

export const NAVIGATION: readonly NavigationSection[] = [
  { items: [{ label: 'Dashboard', to: '/', icon: LayoutDashboard, anyOf: ['DASHBOARD_VIEW'] }] },
  {
    title: 'Masters',
    items: [
      { label: 'Products', to: '/products', icon: Package, anyOf: ['PRODUCT_VIEW'] },
      { label: 'Manufacturers', to: '/manufacturers', icon: Factory, anyOf: ['MANUFACTURER_VIEW', 'PRODUCT_VIEW'] },
      { label: 'Customers', to: '/customers', icon: Users, anyOf: ['CUSTOMER_VIEW'] },
      { label: 'Suppliers', to: '/suppliers', icon: Handshake, anyOf: ['SUPPLIER_VIEW'] },
      { label: 'Price lists', to: '/price-lists', icon: Tags, anyOf: ['PRICING_MANAGE'] },
      { label: 'GST rates', to: '/tax-profiles', icon: Percent, anyOf: ['TAX_MANAGE', 'GST_VIEW'] },
    ],
  },
  {
    title: 'Sales',
    items: [
      { label: 'Billing workstation', to: '/billing', icon: ScanBarcode, anyOf: ['SALES_CREATE'] },
      { label: 'Retail POS', to: '/sales/pos', icon: ShoppingCart, anyOf: ['SALES_CREATE'] },
      { label: 'Offline drafts', to: '/offline-drafts', icon: CloudOff, anyOf: ['SALES_CREATE'] },
      { label: 'Sales invoices', to: '/sales/invoices', icon: FileText, anyOf: ['SALES_VIEW'] },
      { label: 'Receipts', to: '/sales/receipts', icon: Receipt, anyOf: ['PAYMENT_VIEW', 'SALES_VIEW'] },
      { label: 'Sales returns', to: '/sales/returns', icon: Undo2, anyOf: ['SALES_VIEW'] },
      {
        label: 'Customer accounts',
        to: '/sales/accounts',
        icon: BookUser,
        anyOf: ['PAYMENT_VIEW', 'ACCOUNTING_VIEW', 'SALES_VIEW'],
      },
    ],
  },
  {
    title: 'Purchases',
    items: [
      { label: 'Purchase invoices', to: '/purchases/invoices', icon: FileInput, anyOf: ['PURCHASE_VIEW'] },
      { label: 'Purchase orders', to: '/purchases/orders', icon: ClipboardList, anyOf: ['PURCHASE_VIEW'] },
      { label: 'Purchase returns', to: '/purchases/returns', icon: PackageMinus, anyOf: ['PURCHASE_VIEW'] },
      { label: 'Supplier payments', to: '/purchases/payments', icon: Banknote, anyOf: ['PAYMENT_VIEW', 'ACCOUNTING_VIEW'] },
    ],
  },
  {
    title: 'Inventory',
    items: [
      { label: 'Stock', to: '/inventory/stock', icon: Boxes, anyOf: ['INVENTORY_VIEW'] },
      { label: 'Expiry alerts', to: '/inventory/expiry', icon: CalendarClock, anyOf: ['INVENTORY_VIEW'] },
      { label: 'Transfers', to: '/inventory/transfers', icon: ArrowLeftRight, anyOf: ['INVENTORY_VIEW'] },
      { label: 'Adjustments', to: '/inventory/adjustments', icon: SlidersHorizontal, anyOf: ['INVENTORY_VIEW'] },
      { label: 'Stock counts', to: '/inventory/counts', icon: ClipboardCheck, anyOf: ['INVENTORY_VIEW'] },
      { label: 'Stock ledger', to: '/inventory/ledger', icon: ScrollText, anyOf: ['INVENTORY_VIEW'] },
    ],
  },
  {
    title: 'Delivery',
    items: [
      {
        label: 'Deliveries',
        to: '/delivery/orders',
        icon: Truck,
        anyOf: ['DELIVERY_VIEW', 'DELIVERY_MANAGE', 'DELIVERY_UPDATE'],
      },
      { label: 'Routes and fleet', to: '/delivery/setup', icon: Route, anyOf: ['DELIVERY_VIEW', 'DELIVERY_MANAGE'] },
    ],
  },
  {
    title: 'Accounts',
    items: [
      { label: 'Day book', to: '/accounting/vouchers', icon: BookOpen, anyOf: ['ACCOUNTING_VIEW'] },
      { label: 'Ledgers and books', to: '/accounting/ledger', icon: Library, anyOf: ['ACCOUNTING_VIEW'] },
      { label: 'Chart of accounts', to: '/accounting/accounts', icon: ListTree, anyOf: ['ACCOUNTING_VIEW'] },
      { label: 'Financial statements', to: '/accounting/reports', icon: Landmark, anyOf: ['FINANCIAL_REPORT_VIEW'] },
      { label: 'Reconciliation', to: '/accounting/reconciliation', icon: Scale, anyOf: ['ACCOUNTING_VIEW'] },
      { label: 'GST returns', to: '/gst/returns', icon: FileSpreadsheet, anyOf: ['GST_VIEW'] },
      { label: 'Reports', to: '/reports', icon: ChartColumn, anyOf: ['REPORT_VIEW'] },
    ],
  },
  {
    title: 'Administration',
    items: [
      { label: 'Company', to: '/settings/company', icon: Building2, anyOf: ['COMPANY_VIEW'] },
      { label: 'Branches', to: '/settings/branches', icon: GitBranch, anyOf: ['BRANCH_VIEW', 'WAREHOUSE_VIEW'] },
      { label: 'Users', to: '/settings/users', icon: UserCog, anyOf: ['USER_VIEW'] },
      { label: 'Roles', to: '/settings/roles', icon: ShieldCheck, anyOf: ['ROLE_VIEW'] },
      { label: 'Notifications', to: '/notifications', icon: Bell, anyOf: ['NOTIFICATION_VIEW', 'SETTINGS_MANAGE'] },
      { label: 'Settings', to: '/settings/account', icon: Settings, anyOf: [] },
    ],
  },
];

/** True when `permissions` hold at least one of `anyOf`. An empty list grants nothing. */
export function holdsAny(permissions: readonly string[], anyOf: readonly string[]): boolean {
  return anyOf.some((code) => permissions.includes(code));
}

/** The items the user may open; an empty `anyOf` is open to everyone; empty sections are dropped. */
export function filterNavigation(
  sections: readonly NavigationSection[],
  permissions: readonly string[],
): NavigationSection[] {
  return sections
    .map((section) => ({
      ...section,
      items: section.items.filter((item) => item.anyOf.length === 0 || holdsAny(permissions, item.anyOf)),
    }))
    .filter((section) => section.items.length > 0);
}

/** The Dashboard item only on `/` itself; any other item also on the paths below it. */
export function isItemActive(itemPath: string, currentPath: string): boolean {
  if (itemPath === '/') return currentPath === '/';
  return currentPath === itemPath || currentPath.startsWith(itemPath + '/');
}
