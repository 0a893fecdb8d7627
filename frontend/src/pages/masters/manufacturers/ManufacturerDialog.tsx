import { zodResolver } from '@hookform/resolvers/zod';
import { useMutation, useQueryClient } from '@tanstack/react-query';
import { useForm } from 'react-hook-form';
import { api } from '../../../core/api';
import { useAuth } from '../../../core/auth';
import { Checkbox, FormDialog, Input, LOOKUPS_KEY, TextArea, useToast } from '../../../core/ui';
import { applyServerErrors } from '../../../core/validate';
import {
  MANUFACTURERS_KEY,
  MANUFACTURERS_PATH,
  manufacturerBody,
  manufacturerSchema,
  startingValues,
  type Manufacturer,
  type ManufacturerInput,
  type ManufacturerValues,
} from './manufacturerForm';

export const MANUFACTURER_SAVED_TEXT = 'Manufacturer saved';

export interface ManufacturerDialogProps {
  /** null: a new manufacturer. */
  manufacturer: Manufacturer | null;
  onClose: () => void;
}

export function ManufacturerDialog({ manufacturer, onClose }: ManufacturerDialogProps) {
  const { can } = useAuth();
  const toast = useToast();
  const queryClient = useQueryClient();
  const isNew = manufacturer === null;
  const form = useForm<ManufacturerInput, unknown, ManufacturerValues>({
    resolver: zodResolver(manufacturerSchema),
    defaultValues: startingValues(manufacturer),
  });
  const { errors } = form.formState;

  const save = useMutation({
    mutationFn: async (values: ManufacturerValues) => {
      const body = manufacturerBody(values, manufacturer);
      if (manufacturer === null) await api.post(MANUFACTURERS_PATH, body);
      else await api.put(`${MANUFACTURERS_PATH}/${manufacturer.id}`, body);
    },
  });

  const submit = form.handleSubmit(async (values) => {
    try {
      await save.mutateAsync(values);
    } catch (failure) {
      const message = applyServerErrors(failure, form);
      if (message !== undefined) toast.error(message);
      return;
    }
    toast.success(MANUFACTURER_SAVED_TEXT);
    // The product form chooses manufacturers from the lookups.
    void queryClient.invalidateQueries({ queryKey: MANUFACTURERS_KEY });
    void queryClient.invalidateQueries({ queryKey: LOOKUPS_KEY });
    onClose();
  });

  return (
    <FormDialog
      open
      title={isNew ? 'New manufacturer' : manufacturer.name}
      readOnly={!can('MANUFACTURER_MANAGE')}
      saving={save.isPending}
      onClose={onClose}
      onSubmit={(event) => void submit(event)}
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
