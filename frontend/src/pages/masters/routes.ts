import { Factory, Handshake, Package, Percent, Tags, Users } from 'lucide-react';
import type { Screen } from '../../core/routes';

const productForm = () => import('./products/ProductFormPage').then((module) => module.ProductFormPage);
const customerForm = () => import('./customers/CustomerFormPage').then((module) => module.CustomerFormPage);

export const mastersScreens: readonly Screen[] = [
  {
    path: 'products',
    anyOf: ['PRODUCT_VIEW'],
    page: { load: () => import('./products/ProductsPage').then((module) => module.ProductsPage) },
    menu: { label: 'Products', icon: Package, section: 'Masters', order: 10 },
  },
  { path: 'products/new', anyOf: ['PRODUCT_CREATE'], page: { load: productForm } },
  { path: 'products/:id', anyOf: ['PRODUCT_VIEW'], page: { load: productForm } },
  {
    path: 'manufacturers',
    anyOf: ['MANUFACTURER_VIEW', 'PRODUCT_VIEW'],
    page: { load: () => import('./manufacturers/ManufacturersPage').then((module) => module.ManufacturersPage) },
    menu: { label: 'Manufacturers', icon: Factory, section: 'Masters', order: 20 },
  },
  {
    path: 'customers',
    anyOf: ['CUSTOMER_VIEW'],
    page: { load: () => import('./customers/CustomersPage').then((module) => module.CustomersPage) },
    menu: { label: 'Customers', icon: Users, section: 'Masters', order: 30 },
  },
  { path: 'customers/new', anyOf: ['CUSTOMER_MANAGE'], page: { load: customerForm } },
  { path: 'customers/:id', anyOf: ['CUSTOMER_VIEW'], page: { load: customerForm } },
  {
    path: 'suppliers',
    anyOf: ['SUPPLIER_VIEW'],
    page: { load: () => import('./suppliers/SuppliersPage').then((module) => module.SuppliersPage) },
    menu: { label: 'Suppliers', icon: Handshake, section: 'Masters', order: 40 },
  },
  {
    path: 'price-lists',
    anyOf: ['PRICING_MANAGE'],
    page: { load: () => import('./pricing/PriceListsPage').then((module) => module.PriceListsPage) },
    menu: { label: 'Price lists', icon: Tags, section: 'Masters', order: 50 },
  },
  {
    // Product staff may open the rates to read them, though the menu offers them to tax staff.
    path: 'tax-profiles',
    anyOf: ['TAX_MANAGE', 'GST_VIEW', 'PRODUCT_VIEW'],
    page: { load: () => import('./pricing/TaxProfilesPage').then((module) => module.TaxProfilesPage) },
    menu: { label: 'GST rates', icon: Percent, section: 'Masters', order: 60, anyOf: ['TAX_MANAGE', 'GST_VIEW'] },
  },
];
