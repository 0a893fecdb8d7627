import { useState } from 'react';
import { useNavigate } from 'react-router';
import { useAuth } from '../../../core/auth';
import { EMPTY_MARK, formatMoney } from '../../../core/format';
import { FilterSelect, ListPage, StatusBadge, useList, useLookups, type Column } from '../../../core/ui';
import { CUSTOMERS_PATH } from './api';
import type { Customer, CustomerStatus } from './types';

const STATUS_FILTERS: ReadonlyArray<{ value: '' | CustomerStatus; label: string }> = [
  { value: '', label: 'All statuses' },
  { value: 'ACTIVE', label: 'Active' },
  { value: 'BLOCKED', label: 'Blocked' },
  { value: 'INACTIVE', label: 'Inactive' },
];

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
          <FilterSelect label="Status filter" options={STATUS_FILTERS} value={status} onChange={setStatus} />
          <FilterSelect
            label="Type filter"
            options={[{ value: '', label: 'All types' }, ...types.map((entry) => ({ value: entry.code, label: entry.name }))]}
            value={type}
            onChange={setType}
          />
        </>
      }
      emptyTitle="No customers found"
      newLabel="New customer"
      onNew={can('CUSTOMER_MANAGE') ? () => void navigate('/customers/new') : undefined}
      onRowClick={(row) => void navigate(`/customers/${row.id}`)}
    />
  );
}
