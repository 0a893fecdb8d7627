import { Navigate, Route, Routes, useLocation } from 'react-router';
import { DashboardPage } from '../dashboard';
import { AppLayout, OfflineFrame } from '../frame';
import {
  ForgotPasswordPage,
  RegisterPage,
  ResetPasswordPage,
  SignInPage,
} from '../signin';
import { AccountSettingsPage } from '../../pages/admin/AccountSettingsPage';
import { OfflineDraftsPage } from '../../pages/offline';
import { PermissionGuard, PublicOnlyGuard, SessionGuard } from './guards';
import { lazyPage } from './lazyPage';
import { NotFound } from './NotFound';

const UsersPage = lazyPage(
  () => import('../../pages/admin/UsersPage').then((module) => ({ default: module.UsersPage })),
  ['USER_VIEW'],
);
const RolesPage = lazyPage(
  () => import('../../pages/admin/RolesPage').then((module) => ({ default: module.RolesPage })),
  ['ROLE_VIEW'],
);
const CustomersPage = lazyPage(
  () => import('../../pages/masters/customers/CustomersPage').then((module) => ({ default: module.CustomersPage })),
  ['CUSTOMER_VIEW'],
);
const loadCustomerForm = () =>
  import('../../pages/masters/customers/CustomerFormPage').then((module) => ({ default: module.CustomerFormPage }));
const NewCustomerPage = lazyPage(loadCustomerForm, ['CUSTOMER_MANAGE']);
const CustomerFormPage = lazyPage(loadCustomerForm, ['CUSTOMER_VIEW']);
const SuppliersPage = lazyPage(
  () => import('../../pages/masters/suppliers/SuppliersPage').then((module) => ({ default: module.SuppliersPage })),
  ['SUPPLIER_VIEW'],
);
const ManufacturersPage = lazyPage(
  () =>
    import('../../pages/masters/manufacturers/ManufacturersPage').then((module) => ({ default: module.ManufacturersPage })),
  ['MANUFACTURER_VIEW', 'PRODUCT_VIEW'],
);
const TaxProfilesPage = lazyPage(
  () => import('../../pages/masters/pricing/TaxProfilesPage').then((module) => ({ default: module.TaxProfilesPage })),
  ['TAX_MANAGE', 'GST_VIEW', 'PRODUCT_VIEW'],
);
const PriceListsPage = lazyPage(
  () => import('../../pages/masters/pricing/PriceListsPage').then((module) => ({ default: module.PriceListsPage })),
  ['PRICING_MANAGE'],
);
const ProductsPage = lazyPage(
  () => import('../../pages/masters/products/ProductsPage').then((module) => ({ default: module.ProductsPage })),
  ['PRODUCT_VIEW'],
);
const loadProductForm = () =>
  import('../../pages/masters/products/ProductFormPage').then((module) => ({ default: module.ProductFormPage }));
const NewProductPage = lazyPage(loadProductForm, ['PRODUCT_CREATE']);
const ProductFormPage = lazyPage(loadProductForm, ['PRODUCT_VIEW']);
// One component for both new-bill routes, so switching between them keeps the bill.
const loadSalesInvoicePage = () =>
  import('../../pages/sales/SalesInvoicePage').then((module) => ({ default: module.SalesInvoicePage }));
const NewSalesInvoicePage = lazyPage(loadSalesInvoicePage, ['SALES_CREATE']);
const SalesInvoicePage = lazyPage(loadSalesInvoicePage, ['SALES_VIEW']);
const WorkstationPage = lazyPage(
  () => import('../../pages/sales/workstation/WorkstationPage').then((module) => ({ default: module.WorkstationPage })),
  ['SALES_CREATE'],
);
const loadSalesPages = () => import('../../pages/sales/registers/SalesPages');
const SalesInvoicesPage = lazyPage(
  () => loadSalesPages().then((module) => ({ default: module.SalesInvoicesPage })),
  ['SALES_VIEW'],
);
const ReceiptsPage = lazyPage(
  () => loadSalesPages().then((module) => ({ default: module.ReceiptsPage })),
  ['PAYMENT_VIEW', 'SALES_VIEW'],
);
const SalesReturnsPage = lazyPage(
  () => loadSalesPages().then((module) => ({ default: module.SalesReturnsPage })),
  ['SALES_VIEW'],
);
const CustomerAccountsPage = lazyPage(
  () => loadSalesPages().then((module) => ({ default: module.CustomerAccountsPage })),
  ['PAYMENT_VIEW', 'ACCOUNTING_VIEW', 'SALES_VIEW'],
);

/**
 * Every path of the client. Pages kept out of the entry module are declared at module level with
 * `lazyPage` and their permission codes, e.g.
 *   const UsersPage = lazyPage(
 *     () => import('../../pages/admin/UsersPage').then((module) => ({ default: module.UsersPage })),
 *     ['USER_VIEW'],
 *   );
 * Entry-module pages behind a permission sit inside `PermissionGuard`. Paths without a route show
 * "Page not found." inside the layout.
 */
export function AppRoutes() {
  return (
    <Routes>
      <Route path="/index.html" element={<StartPageRedirect />} />
      <Route path="/login" element={<PublicOnlyGuard><SignInPage /></PublicOnlyGuard>} />
      <Route path="/register" element={<PublicOnlyGuard><RegisterPage /></PublicOnlyGuard>} />
      <Route path="/forgot-password" element={<ForgotPasswordPage />} />
      <Route path="/reset-password" element={<ResetPasswordPage />} />
      <Route element={<SessionGuard layout={<AppLayout />} offline={<OfflineFrame />} />}>
        <Route index element={<DashboardPage />} />
        <Route path="products" element={<ProductsPage />} />
        <Route path="products/new" element={<NewProductPage />} />
        <Route path="products/:id" element={<ProductFormPage />} />
        <Route path="settings/account" element={<AccountSettingsPage />} />
        <Route path="settings/users" element={<UsersPage />} />
        <Route path="settings/roles" element={<RolesPage />} />
        <Route path="customers" element={<CustomersPage />} />
        <Route path="customers/new" element={<NewCustomerPage />} />
        <Route path="customers/:id" element={<CustomerFormPage />} />
        <Route path="suppliers" element={<SuppliersPage />} />
        <Route path="manufacturers" element={<ManufacturersPage />} />
        <Route path="tax-profiles" element={<TaxProfilesPage />} />
        <Route path="price-lists" element={<PriceListsPage />} />
        <Route path="billing" element={<WorkstationPage />} />
        <Route path="offline-drafts" element={<PermissionGuard anyOf={['SALES_CREATE']}><OfflineDraftsPage /></PermissionGuard>} />
        <Route path="sales/pos" element={<NewSalesInvoicePage />} />
        <Route path="sales/invoices/new" element={<NewSalesInvoicePage />} />
        <Route path="sales/invoices/:id" element={<SalesInvoicePage />} />
        <Route path="sales/invoices" element={<SalesInvoicesPage />} />
        <Route path="sales/receipts" element={<ReceiptsPage />} />
        <Route path="sales/returns" element={<SalesReturnsPage />} />
        <Route path="sales/accounts" element={<CustomerAccountsPage />} />
        <Route path="*" element={<NotFound />} />
      </Route>
    </Routes>
  );
}

// The desktop host opens its window on /index.html: that document is the dashboard's address,
// not a route, so a user signed in from it lands on the dashboard rather than "Page not found.".
function StartPageRedirect() {
  const { search, hash } = useLocation();
  return <Navigate to={{ pathname: '/', search, hash }} replace />;
}
