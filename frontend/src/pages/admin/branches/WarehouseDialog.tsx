import { useAuth } from '../../../core/auth';
import { FormDialog, Input, LOOKUPS_KEY, Select, useFormDialog, useLookups, type LookupBranch } from '../../../core/ui';
import { saveWarehouse, warehouseBody, warehouseKeys, warehouseSchema, warehouseValues, type Warehouse } from './api';

export const WAREHOUSE_CREATED = 'Warehouse created';
export const WAREHOUSE_SAVED = 'Warehouse saved';
const WIDE = 'md:col-span-2';

export interface WarehouseDialogProps {
  warehouse: Warehouse | null;
  onClose: () => void;
}

/** Shows nothing until the lookups have arrived: the branch select needs them. */
export function WarehouseDialog(props: WarehouseDialogProps) {
  const lookups = useLookups();
  if (lookups.data === undefined) return null;
  return <WarehouseForm {...props} branches={lookups.data.branches} />;
}

function WarehouseForm({ warehouse, onClose, branches }: WarehouseDialogProps & { branches: LookupBranch[] }) {
  const { can } = useAuth();
  const isNew = warehouse === null;
  const { form, errors, onSubmit, saving } = useFormDialog({
    schema: warehouseSchema,
    defaults: warehouseValues(warehouse),
    save: (values) => saveWarehouse(warehouse, warehouseBody(values, warehouse)),
    invalidate: [warehouseKeys.all, LOOKUPS_KEY],
    savedText: isNew ? WAREHOUSE_CREATED : WAREHOUSE_SAVED,
    onSaved: onClose,
  });
  return (
    <FormDialog
      open
      wide
      title={isNew ? 'New warehouse' : `Warehouse ${warehouse.code}`}
      readOnly={!can('WAREHOUSE_MANAGE')}
      saving={saving}
      onClose={onClose}
      onSubmit={onSubmit}
    >
      <Select label="Branch" required className={WIDE} error={errors.branchId?.message} {...form.register('branchId')}>
        <option value="">Select…</option>
        {branches.map((branch) => (
          <option key={branch.id} value={branch.id}>
            {branch.code} - {branch.name}
          </option>
        ))}
      </Select>
      <Input label="Code" required error={errors.code?.message} {...form.register('code')} />
      <Input label="Name" required error={errors.name?.message} {...form.register('name')} />
      <Input label="Address line 1" className={WIDE} error={errors.addressLine1?.message} {...form.register('addressLine1')} />
      <Input label="Address line 2" className={WIDE} error={errors.addressLine2?.message} {...form.register('addressLine2')} />
      <Input label="City" error={errors.city?.message} {...form.register('city')} />
      <Input label="PIN code" error={errors.pincode?.message} {...form.register('pincode')} />
    </FormDialog>
  );
}
