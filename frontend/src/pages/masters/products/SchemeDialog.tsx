import { useId } from 'react';
import { useWatch } from 'react-hook-form';
import { z } from 'zod';
import { today } from '../../../core/format';
import { Button, DialogAlert, Input, Modal, Select, useFormDialog, useLookups } from '../../../core/ui';
import { addScheme, productKeys } from './api';

const NUMBER = /^[0-9]+(\.[0-9]+)?$/;
const optionalQuantity = () =>
  z
    .string()
    .trim()
    .refine((text) => text === '' || NUMBER.test(text), 'Must be a number ≥ 0');

const schemeSchema = z.object({
  name: z.string().trim().min(1, 'Required'),
  // Free quantity is granted per whole multiple of the minimum, so the minimum cannot be 0.
  minQty: z
    .string()
    .trim()
    .refine((text) => text !== '', { message: 'Required', abort: true })
    .refine((text) => NUMBER.test(text) && Number(text) > 0, 'Must be a number > 0'),
  freeQty: optionalQuantity(),
  discountPct: optionalQuantity().refine((text) => text === '' || Number(text) <= 100, '0-100'),
  customerType: z.string(),
  validFrom: z.string().min(1, 'Required'),
  validTo: z.string(),
});

type SchemeValues = z.infer<typeof schemeSchema>;

const orNull = (text: string) => (text.trim() === '' ? null : text.trim());

function schemeBody(values: SchemeValues) {
  return {
    name: values.name.trim(),
    minQty: values.minQty.trim(),
    freeQty: orNull(values.freeQty),
    discountPct: orNull(values.discountPct),
    customerType: orNull(values.customerType),
    validFrom: values.validFrom,
    validTo: orNull(values.validTo),
  };
}

export function SchemeDialog({ productId, onClose }: { productId: string; onClose: () => void }) {
  const formId = useId();
  const lookups = useLookups();
  const { form, errors, onSubmit, saving, failure } = useFormDialog({
    schema: schemeSchema,
    defaults: { name: '', minQty: '', freeQty: '0', discountPct: '0', customerType: '', validFrom: today(), validTo: '' },
    save: (values) => addScheme(productId, schemeBody(values)),
    invalidate: [productKeys.schemes(productId)],
    savedText: 'Scheme added',
    // The service's word goes above the fields; per-field messages also go under their fields.
    failureIn: 'dialog',
    onSaved: onClose,
  });
  const [name, minQty] = useWatch({ control: form.control, name: ['name', 'minQty'] });

  return (
    <Modal
      open
      title="New scheme"
      onClose={() => {
        if (!saving) onClose();
      }}
      footer={
        <>
          <Button variant="secondary" disabled={saving} onClick={onClose}>
            Cancel
          </Button>
          <Button type="submit" form={formId} loading={saving} disabled={name.trim() === '' || minQty.trim() === ''}>
            Save
          </Button>
        </>
      }
    >
      <form id={formId} noValidate onSubmit={onSubmit}>
        <DialogAlert message={failure} />
        <div className="grid grid-cols-1 gap-4 sm:grid-cols-2">
          <Input label="Name" required placeholder="e.g. 10 + 1" error={errors.name?.message} {...form.register('name')} />
          <Input
            label="Minimum qty (sale packs)"
            required
            type="number"
            min={0.001}
            step={0.001}
            error={errors.minQty?.message}
            {...form.register('minQty')}
          />
          <Input label="Free qty" type="number" min={0} step={0.001} error={errors.freeQty?.message} {...form.register('freeQty')} />
          <Input
            label="Extra discount (%)"
            type="number"
            min={0}
            max={100}
            step={0.01}
            error={errors.discountPct?.message}
            {...form.register('discountPct')}
          />
          <Select label="Customer type" error={errors.customerType?.message} {...form.register('customerType')}>
            <option value="">All customers</option>
            {lookups.data?.customerTypes.map((type) => (
              <option key={type.code} value={type.code}>
                {type.name}
              </option>
            ))}
          </Select>
          <Input label="Valid from" required type="date" error={errors.validFrom?.message} {...form.register('validFrom')} />
          <Input label="Valid to" type="date" error={errors.validTo?.message} {...form.register('validTo')} />
        </div>
      </form>
    </Modal>
  );
}
