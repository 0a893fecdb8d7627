// The filters the chosen report declares, each with its options.
import { useQuery } from '@tanstack/react-query';
import { Input, ProductPicker, Select, useActiveSuppliers, useLookups, type ProductPick } from '../../core/ui';
import { accountsQuery } from '../accounting';
import { customerOptionsQuery, type FilterName, type ReportDefinition } from './api';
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
  const accounts = useQuery({ ...accountsQuery(), enabled: takes('accountId') });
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
        <Choice label="Branch" blank="All my branches" {...text('branchId')} options={lookups.data?.branches} />
      )}
      {takes('warehouseId') && (
        <Choice
          label="Warehouse"
          blank="All warehouses"
          {...text('warehouseId')}
          options={lookups.data?.warehouses.map((warehouse) => ({ id: warehouse.id, name: `${warehouse.code} - ${warehouse.name}` }))}
        />
      )}
      {takes('customerId') && <Choice label="Customer" blank="All customers" {...text('customerId')} options={customers.data} />}
      {takes('supplierId') && <Choice label="Supplier" blank="All suppliers" {...text('supplierId')} options={suppliers.data} />}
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

interface ChoiceProps {
  label: string;
  blank: string;
  value: string;
  onChange: (event: { target: { value: string } }) => void;
  options: ReadonlyArray<{ id: string; name: string }> | undefined;
}

/** A select of records by name, led by the blank choice. */
function Choice({ label, blank, value, onChange, options }: ChoiceProps) {
  return (
    <Select label={label} value={value} onChange={onChange}>
      <option value="">{blank}</option>
      {(options ?? []).map((option) => (
        <option key={option.id} value={option.id}>
          {option.name}
        </option>
      ))}
    </Select>
  );
}
