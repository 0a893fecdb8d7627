import { useAuth } from '../../../core/auth';
import { Checkbox, FormDialog, Input, TextArea, useFormDialog } from '../../../core/ui';
import { MANUFACTURER_WRITE_KEYS, saveManufacturer } from './api';
import { manufacturerBody, manufacturerSchema, startingValues, type Manufacturer } from './manufacturerForm';

export const MANUFACTURER_SAVED_TEXT = 'Manufacturer saved';

export interface ManufacturerDialogProps {
  /** null: a new manufacturer. */
  manufacturer: Manufacturer | null;
  onClose: () => void;
}

export function ManufacturerDialog({ manufacturer, onClose }: ManufacturerDialogProps) {
  const { can } = useAuth();
  const isNew = manufacturer === null;
  const { form, errors, onSubmit, saving } = useFormDialog({
    schema: manufacturerSchema,
    defaults: startingValues(manufacturer),
    save: (values) => saveManufacturer(manufacturer, manufacturerBody(values, manufacturer)),
    invalidate: MANUFACTURER_WRITE_KEYS,
    savedText: MANUFACTURER_SAVED_TEXT,
    onSaved: onClose,
  });

  return (
    <FormDialog
      open
      title={isNew ? 'New manufacturer' : manufacturer.name}
      readOnly={!can('MANUFACTURER_MANAGE')}
      saving={saving}
      onClose={onClose}
      onSubmit={onSubmit}
    >
      <Input
        label="Code"
        hint={isNew ? 'Leave blank to auto-number' : undefined}
        error={errors.code?.message}
        {...form.register('code')}
      />
      <Input label="Name" required error={errors.name?.message} {...form.register('name')} />
      <Input label="Short name" error={errors.shortName?.message} {...form.register('shortName')} />
      <Input label="GSTIN" error={errors.gstin?.message} {...form.register('gstin')} />
      <Input label="Phone" type="tel" error={errors.phone?.message} {...form.register('phone')} />
      <Input label="Email" type="email" error={errors.email?.message} {...form.register('email')} />
      <TextArea label="Address" className="sm:col-span-2" error={errors.address?.message} {...form.register('address')} />
      <Checkbox label="Active" {...form.register('active')} />
    </FormDialog>
  );
}
