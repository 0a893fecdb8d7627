import { Plus, Trash2 } from 'lucide-react';
import { useFieldArray, type UseFormReturn } from 'react-hook-form';
import { Button, Card, Checkbox, Input, Select } from '../../../core/ui';
import { STATES, stateLabel } from '../../../core/validate';
import { newAddress, type CustomerInput, type CustomerValues } from './customerForm';

export interface AddressesSectionProps {
  form: UseFormReturn<CustomerInput, unknown, CustomerValues>;
  manage: boolean;
}

export function AddressesSection({ form, manage }: AddressesSectionProps) {
  // The records carry their own `id`; the list's row identity needs another name.
  const addresses = useFieldArray({ control: form.control, name: 'addresses', keyName: 'key' });
  const errors = form.formState.errors.addresses;

  return (
    <Card
      title="Addresses"
      actions={
        manage ? (
          <Button variant="secondary" size="sm" onClick={() => addresses.append(newAddress(addresses.fields.length, ''))}>
            <Plus aria-hidden="true" className="size-4" />
            Add address
          </Button>
        ) : undefined
      }
    >
      {addresses.fields.length === 0 ? (
        <p className="text-sm text-slate-500">No addresses yet.</p>
      ) : (
        <div className="flex flex-col gap-4">
          {addresses.fields.map((field, index) => {
            const fieldErrors = errors?.[index];
            return (
              <fieldset
                key={field.key}
                aria-label={`Address ${index + 1}`}
                className="grid grid-cols-1 gap-3 rounded-lg border border-slate-200 p-3 sm:grid-cols-3"
              >
                <Select label="Type" error={fieldErrors?.addressType?.message} {...form.register(`addresses.${index}.addressType`)}>
                  <option value="BILLING">Billing</option>
                  <option value="SHIPPING">Shipping</option>
                </Select>
                <Checkbox
                  className="self-end pb-2"
                  label="Default"
                  error={fieldErrors?.isDefault?.message}
                  {...form.register(`addresses.${index}.isDefault`)}
                />
                <div className="flex items-end justify-end">
                  {manage && (
                    <Button variant="ghost" size="sm" aria-label="Remove address" title="Remove address" onClick={() => addresses.remove(index)}>
                      <Trash2 aria-hidden="true" className="size-4" />
                    </Button>
                  )}
                </div>
                <Input label="Line 1" required error={fieldErrors?.line1?.message} {...form.register(`addresses.${index}.line1`)} />
                <Input label="Line 2" error={fieldErrors?.line2?.message} {...form.register(`addresses.${index}.line2`)} />
                <Input label="City" error={fieldErrors?.city?.message} {...form.register(`addresses.${index}.city`)} />
                <Input label="PIN code" error={fieldErrors?.pincode?.message} {...form.register(`addresses.${index}.pincode`)} />
                <Select label="State" required error={fieldErrors?.stateCode?.message} {...form.register(`addresses.${index}.stateCode`)}>
                  <option value="">Select…</option>
                  {STATES.map((state) => (
                    <option key={state.code} value={state.code}>
                      {stateLabel(state)}
                    </option>
                  ))}
                </Select>
              </fieldset>
            );
          })}
        </div>
      )}
    </Card>
  );
}
