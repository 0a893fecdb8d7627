import { useState } from 'react';
import { useNavigate } from 'react-router';
import { useAuth } from '../../../core/auth';
import { EMPTY_MARK, formatMoney } from '../../../core/format';
import {
  ListPage,
  useList,
  StatusBadge,
  useLookups,
  type Column,
} from '../../../core/ui';
import { CUSTOMERS_PATH } from './api';
import type { Customer, CustomerStatus } from './types';

const STATUS_FILTERS: ReadonlyArray<{ value: '' | CustomerStatus; label: string }> = [
  { value: '', label: 'All statuses' },
  { value: 'ACTIVE', label: 'Active' },
  { value: 'BLOCKED', label: 'Blocked' },
  { value: 'INACTIVE', label: 'Inactive' },
];

const FILTER =
  'h-10 rounded-lg border border-slate-300 bg-white px-3 pr-8 text-sm text-ink focus:border-brand-500 focus:ring-2 focus:ring-brand-200 focus:outline-none';

/** The buyers the distributor supplies on account. */
export function CustomersPage() {
  const { can } = useAuth();
  const navigate = useNavigate();
  const lookups = useLookups();
  const [status, setStatus] = useState<'' | CustomerStatus>('');
  const [type, setType] = useState('');
  const types = lookups.data?.customerTypes ?? [];
  const typeName = (code: string) => types.find((entry) => entry.code === code)?.name ?? code;

  const columns: Column<Customer>[] = [
    { key: 'code', header: 'Code', sortable: true, render: (row) => <span className="font-semibold">{row.code}</span> },
    { key: 'name', header: 'Name', sortable: true, render: (row) => row.name },
    { key: 'type', header: 'Type', render: (row) => typeName(row.customerType) },
    { key: 'gstin', header: 'GSTIN', render: (row) => row.gstin || 'Unregistered' },
    { key: 'phone', header: 'Phone', render: (row) => row.phone || EMPTY_MARK },
    { key: 'creditLimit', header: 'Credit limit', align: 'right', sortable: true, render: (row) => formatMoney(row.creditLimit) },
    { key: 'status', header: 'Status', sortable: true, render: (row) => <StatusBadge status={row.status} /> },
  ];

  const list = useList<Customer>(CUSTOMERS_PATH, { field: 'name', dir: 'asc' }, { status, type });

  return (
    <ListPage
      title="Customers"
      description="Medical shops, pharmacies, hospitals and clinics you supply."
      list={list}
      columns={columns}
      rowKey={(row) => row.id}
      searchPlaceholder="Search name, code, GSTIN or phone"
      filters={
        <>
          <select
            aria-label="Status filter"
            value={status}
            onChange={(event) => setStatus(event.target.value as '' | CustomerStatus)}
            className={FILTER}
          >
            {STATUS_FILTERS.map((filter) => (
              <option key={filter.value} value={filter.value}>
                {filter.label}
              </option>
            ))}
          </select>
          <select aria-label="Type filter" value={type} onChange={(event) => setType(event.target.value)} className={FILTER}>
            <option value="">All types</option>
            {types.map((entry) => (
              <option key={entry.code} value={entry.code}>
                {entry.name}
              </option>
            ))}
          </select>
        </>
      }
      emptyTitle="No customers found"
      newLabel="New customer"
      onNew={can('CUSTOMER_MANAGE') ? () => void navigate('/customers/new') : undefined}
      onRowClick={(row) => void navigate(`/customers/${row.id}`)}
    />
  );
}
