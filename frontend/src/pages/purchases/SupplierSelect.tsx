import { Select, useActiveSuppliers, type SupplierOption } from '../../core/ui';

export interface SupplierSelectProps {
  value: string;
  onChange: (supplierId: string) => void;
  label?: string | undefined;
  /** The first, empty choice. */
  emptyLabel?: string | undefined;
  /** Shows each supplier as "{name} ({code})" instead of the name alone. */
  withCode?: boolean | undefined;
  /** A stored document's own supplier, named even when it is no longer active. */
  stored?: { id: string; name: string } | null | undefined;
  required?: boolean | undefined;
  disabled?: boolean | undefined;
  className?: string | undefined;
}

const optionText = (supplier: SupplierOption, withCode: boolean) =>
  withCode && supplier.code ? `${supplier.name} (${supplier.code})` : supplier.name;

/** A choice among the active suppliers. */
export function SupplierSelect({
  value,
  onChange,
  label = 'Supplier',
  emptyLabel = 'Select…',
  withCode = false,
  stored,
  required,
  disabled,
  className,
}: SupplierSelectProps) {
  const suppliers = useActiveSuppliers();
  const options = suppliers.data ?? [];
  const missing = stored && stored.id !== '' && !options.some((supplier) => supplier.id === stored.id) ? stored : null;
  return (
    <Select
      label={label}
      required={required}
      disabled={disabled}
      className={className}
      value={value}
      onChange={(event) => onChange(event.target.value)}
      aria-busy={suppliers.isLoading || undefined}
      error={suppliers.error?.message}
    >
      <option value="">{emptyLabel}</option>
      {missing !== null && <option value={missing.id}>{missing.name}</option>}
      {options.map((supplier) => (
        <option key={supplier.id} value={supplier.id}>
          {optionText(supplier, withCode)}
        </option>
      ))}
    </Select>
  );
}
