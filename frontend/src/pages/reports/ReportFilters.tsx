// The filters the chosen report declares, each with its options.
import { useQuery } from '@tanstack/react-query';
import { Input, ProductPicker, Select, useActiveSuppliers, useLookups, type ProductPick } from '../../core/ui';
import { accountOptionsQuery, customerOptionsQuery, type FilterName, type ReportDefinition } from './api';
import type { FilterValues } from './reportParams';

export interface ReportFiltersProps {
  definition: ReportDefinition;
  values: FilterValues;
  onChange: (name: FilterName, value: string) => void;
  product: ProductPick | null;
  onProductChange: (product: ProductPick | null) => void;
}

export function ReportFilters({ definition, values, onChange, product, onProductChange }: ReportFiltersProps) {
  const takes = (name: FilterName) => definition.filters.includes(name);
  const lookups = useLookups();
  const suppliers = useActiveSuppliers();
  const customers = useQuery({ ...customerOptionsQuery(), enabled: takes('customerId') });
  const accounts = useQuery({ ...accountOptionsQuery(), enabled: takes('accountId') });
  const bankBook = definition.code === 'bank-book';
  const accountChoices = (accounts.data ?? []).filter((account) => !bankBook || account.accountGroup === 'BANK');
  const text = (name: FilterName) => ({
    value: values[name] ?? '',
    onChange: (event: { target: { value: string } }) => onChange(name, event.target.value),
  });

  return (
    <div className="grid grid-cols-1 gap-3 sm:grid-cols-2 lg:grid-cols-4">
      {takes('from') && <Input type="date" label="From" hint="Blank: start of this month" {...text('from')} />}
      {takes('to') && <Input type="date" label={takes('from') ? 'To' : 'As of'} hint="Blank: today" {...text('to')} />}
      {takes('branchId') && (
        <Select label="Branch" {...text('branchId')}>
          <option value="">All my branches</option>
          {(lookups.data?.branches ?? []).map((branch) => (
            <option key={branch.id} value={branch.id}>
              {branch.name}
            </option>
          ))}
        </Select>
      )}
      {takes('warehouseId') && (
        <Select label="Warehouse" {...text('warehouseId')}>
          <option value="">All warehouses</option>
          {(lookups.data?.warehouses ?? []).map((warehouse) => (
            <option key={warehouse.id} value={warehouse.id}>
              {warehouse.code} - {warehouse.name}
            </option>
          ))}
        </Select>
      )}
      {takes('customerId') && (
        <Select label="Customer" {...text('customerId')}>
          <option value="">All customers</option>
          {(customers.data ?? []).map((customer) => (
            <option key={customer.id} value={customer.id}>
              {customer.name}
            </option>
          ))}
        </Select>
      )}
      {takes('supplierId') && (
        <Select label="Supplier" {...text('supplierId')}>
          <option value="">All suppliers</option>
          {(suppliers.data ?? []).map((supplier) => (
            <option key={supplier.id} value={supplier.id}>
              {supplier.name}
            </option>
          ))}
        </Select>
      )}
      {takes('accountId') && (
        <Select label="Account" hint={bankBook ? 'Blank: the default bank account' : 'Required'} {...text('accountId')}>
          <option value="">{bankBook ? 'Default bank' : 'Select…'}</option>
          {accountChoices.map((account) => (
            <option key={account.id} value={account.id}>
              {account.code} {account.name}
            </option>
          ))}
        </Select>
      )}
      {takes('productId') && (
        <ProductPicker label="Product (optional)" value={product} onChange={onProductChange} className="lg:col-span-2" />
      )}
    </div>
  );
}
