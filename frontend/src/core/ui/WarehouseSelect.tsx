import { Select } from './fields';
import { useLookups } from './lookups';

export interface WarehouseSelectProps {
  value: string;
  onChange: (warehouseId: string) => void;
  label?: string | undefined;
  /** Offers "All warehouses" as the empty choice instead of "Select…". */
  allowAll?: boolean | undefined;
  required?: boolean | undefined;
  disabled?: boolean | undefined;
  error?: string | undefined;
  className?: string | undefined;
}

export function WarehouseSelect({
  value,
  onChange,
  label = 'Warehouse',
  allowAll = false,
  required,
  disabled,
  error,
  className,
}: WarehouseSelectProps) {
  const lookups = useLookups();
  const warehouses = lookups.data?.warehouses ?? [];
  return (
    <Select
      label={label}
      value={value}
      onChange={(event) => onChange(event.target.value)}
      required={required}
      disabled={disabled}
      error={error}
      className={className}
      aria-busy={lookups.isLoading || undefined}
    >
      <option value="">{allowAll ? 'All warehouses' : 'Select…'}</option>
      {warehouses.map((warehouse) => (
        <option key={warehouse.id} value={warehouse.id}>
          {`${warehouse.code} - ${warehouse.name}`}
        </option>
      ))}
    </Select>
  );
}
