import { useAuth } from '../../../core/auth';
import { FormDialog, Input, Select, TextArea, useFormDialog } from '../../../core/ui';
import { STATES, stateLabel } from '../../../core/validate';
import { saveSupplier, supplierKeys } from './api';
import { SUPPLIER_STATUSES, startingValues, supplierBody, supplierSchema, type Supplier } from './supplierForm';

export const SUPPLIER_SAVED_TEXT = 'Supplier saved';

export interface SupplierDialogProps {
  /** null: a new supplier. */
  supplier: Supplier | null;
  onClose: () => void;
}

export function SupplierDialog({ supplier, onClose }: SupplierDialogProps) {
  const { can } = useAuth();
  const isNew = supplier === null;
  const { form, errors, onSubmit, saving } = useFormDialog({
    schema: supplierSchema,
    defaults: startingValues(supplier),
    save: (values) => saveSupplier(supplier, supplierBody(values, supplier)),
    invalidate: [supplierKeys.all],
    savedText: SUPPLIER_SAVED_TEXT,
    onSaved: onClose,
  });

  return (
    <FormDialog
      open
      wide
      title={isNew ? 'New supplier' : supplier.name}
      readOnly={!can('SUPPLIER_MANAGE')}
      saving={saving}
      onClose={onClose}
      onSubmit={onSubmit}
    >
      <Input label="Name" required error={errors.name?.message} {...form.register('name')} />
      <Input
        label="Code"
        hint={isNew ? 'Leave blank to auto-number' : undefined}
        error={errors.code?.message}
        {...form.register('code')}
      />
      <Input label="Contact person" error={errors.contactPerson?.message} {...form.register('contactPerson')} />
      <Input label="Phone" type="tel" error={errors.phone?.message} {...form.register('phone')} />
      <Input label="Email" type="email" error={errors.email?.message} {...form.register('email')} />
      <Select label="Status" error={errors.status?.message} {...form.register('status')}>
        {SUPPLIER_STATUSES.map((status) => (
          <option key={status.value} value={status.value}>
            {status.label}
          </option>
        ))}
      </Select>
      <Select label="State" required error={errors.stateCode?.message} {...form.register('stateCode')}>
        <option value="">Select…</option>
        {STATES.map((state) => (
          <option key={state.code} value={state.code}>
            {stateLabel(state)}
          </option>
        ))}
      </Select>
      <Input label="GSTIN" error={errors.gstin?.message} {...form.register('gstin')} />
      <Input label="PAN" error={errors.pan?.message} {...form.register('pan')} />
      <Input label="Credit days" inputMode="numeric" error={errors.creditDays?.message} {...form.register('creditDays')} />
      <Input label="Drug licence no. (20B)" error={errors.drugLicenceNo?.message} {...form.register('drugLicenceNo')} />
      <Input label="Drug licence no. (21B)" error={errors.drugLicenceNo2?.message} {...form.register('drugLicenceNo2')} />
      <Input
        label="Licence valid to"
        type="date"
        error={errors.drugLicenceValidTo?.message}
        {...form.register('drugLicenceValidTo')}
      />
      <Input label="City" error={errors.city?.message} {...form.register('city')} />
      <Input
        label="Address line 1"
        className="sm:col-span-2"
        error={errors.addressLine1?.message}
        {...form.register('addressLine1')}
      />
      <Input label="Address line 2" error={errors.addressLine2?.message} {...form.register('addressLine2')} />
      <Input label="PIN code" error={errors.pincode?.message} {...form.register('pincode')} />
      <TextArea label="Notes" className="sm:col-span-2" error={errors.notes?.message} {...form.register('notes')} />
    </FormDialog>
  );
}
