import { useState } from 'react';
import { useNavigate } from 'react-router';
import { useAuth } from '../../../core/auth';
import { EMPTY_MARK, formatMoney } from '../../../core/format';
import {
  Badge,
  ListPage,
  useList,
  StatusBadge,
  useLookups,
  type Column,
} from '../../../core/ui';
import { PRODUCTS_PATH, type ProductRow } from './types';

const FILTER_CLASS =
  'h-10 rounded-lg border border-slate-300 bg-white px-3 pr-8 text-sm text-ink focus:border-brand-500 focus:ring-2 focus:ring-brand-200 focus:outline-none';

const COLUMNS: Column<ProductRow>[] = [
  { key: 'code', header: 'Code', sortable: true, className: 'font-semibold', render: (row) => row.code },
  {
    key: 'name',
    header: 'Product',
    sortable: true,
    render: (row) => (
      <div>
        <div className="flex flex-wrap items-center gap-2">
          <span className="font-medium">{row.name}</span>
          {row.strength && <span className="text-slate-600">{row.strength}</span>}
          {row.scheduleCode !== 'NONE' && <Badge tone="amber">{`Sch ${row.scheduleCode}`}</Badge>}
        </div>
        {row.genericName && <div className="text-xs text-slate-500">{row.genericName}</div>}
      </div>
    ),
  },
  { key: 'manufacturer', header: 'Manufacturer', sortable: true, render: (row) => row.manufacturerName ?? EMPTY_MARK },
  { key: 'hsnCode', header: 'HSN / GST', render: (row) => `${row.hsnCode} · ${row.taxProfileCode}` },
  { key: 'mrp', header: 'MRP', sortable: true, align: 'right', render: (row) => formatMoney(row.mrp) },
  { key: 'ptr', header: 'PTR', align: 'right', render: (row) => formatMoney(row.ptr) },
  { key: 'status', header: 'Status', sortable: true, render: (row) => <StatusBadge status={row.status} /> },
];

/** The product master: search, filter and open a product. */
export function ProductsPage() {
  const { can } = useAuth();
  const navigate = useNavigate();
  const lookups = useLookups();
  const [status, setStatus] = useState('ACTIVE');
  const [manufacturerId, setManufacturerId] = useState('');
  const [categoryId, setCategoryId] = useState('');

  const list = useList<ProductRow>(PRODUCTS_PATH, { field: 'name', dir: 'asc' }, { status, manufacturerId, categoryId });

  return (
    <ListPage
      title="Products"
      description="Medicines and other items, with packing, tax and pricing."
      list={list}
      columns={COLUMNS}
      rowKey={(row) => row.id}
      searchPlaceholder="Search name, generic, code or barcode"
      filters={
        <>
          <select aria-label="Status filter" value={status} onChange={(event) => setStatus(event.target.value)} className={FILTER_CLASS}>
            <option value="">All statuses</option>
            <option value="ACTIVE">Active</option>
            <option value="INACTIVE">Inactive</option>
          </select>
          <select
            aria-label="Manufacturer filter"
            value={manufacturerId}
            onChange={(event) => setManufacturerId(event.target.value)}
            className={FILTER_CLASS}
          >
            <option value="">All manufacturers</option>
            {lookups.data?.manufacturers.map((manufacturer) => (
              <option key={manufacturer.id} value={manufacturer.id}>
                {manufacturer.name}
              </option>
            ))}
          </select>
          <select
            aria-label="Category filter"
            value={categoryId}
            onChange={(event) => setCategoryId(event.target.value)}
            className={FILTER_CLASS}
          >
            <option value="">All categories</option>
            {lookups.data?.categories.map((category) => (
              <option key={category.id} value={category.id}>
                {category.name}
              </option>
            ))}
          </select>
        </>
      }
      emptyTitle="No products found"
      newLabel="New product"
      onNew={can('PRODUCT_CREATE') ? () => void navigate('/products/new') : undefined}
      onRowClick={(row) => void navigate(`/products/${row.id}`)}
    />
  );
}
