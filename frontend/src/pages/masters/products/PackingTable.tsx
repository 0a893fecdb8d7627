import { Plus, Trash2 } from 'lucide-react';
import { useFieldArray, useFormContext, useWatch } from 'react-hook-form';
import { Button, cx, type Coded } from '../../../core/ui';
import { CHOICE_FIELD, NEW_PACKING, defaultRow, type DefaultKind, type ProductValues } from './productForm';

const KINDS: ReadonlyArray<{ kind: DefaultKind; text: string }> = [
  { kind: 'price', text: 'Price' },
  { kind: 'sale', text: 'Sale' },
  { kind: 'purchase', text: 'Purchase' },
];

const CELL_CONTROL =
  'h-9 w-full rounded-lg border bg-white px-2 text-sm text-ink focus:border-brand-500 focus:ring-2 focus:ring-brand-200 focus:outline-none disabled:bg-slate-50';

function CellError({ message }: { message: string | undefined }) {
  return message ? (
    <p role="alert" className="mt-0.5 text-xs text-red-600">
      {message}
    </p>
  ) : null;
}

/**
 * The packs a product is counted in. Each default (price, sale, purchase) is a row position:
 * removing a row leaves the choice where it was, so the row that moves up into it becomes chosen;
 * a choice left beyond the last row falls back to the first.
 */
export function PackingTable({ units }: { units: Coded[] }) {
  const { control, register, setValue, getValues, formState } = useFormContext<ProductValues>();
  // keyName: the rows carry their own `id`, which must reach the request untouched.
  const { fields, append, remove } = useFieldArray({ control, name: 'packings', keyName: 'key' });
  const choices = useWatch({ control, name: ['priceChoice', 'saleChoice', 'purchaseChoice'] });
  // Shown as they will be sent: a choice left beyond the last row reads as the first row.
  const chosen: Record<DefaultKind, number> = {
    price: defaultRow(choices[0], fields.length),
    sale: defaultRow(choices[1], fields.length),
    purchase: defaultRow(choices[2], fields.length),
  };
  // Moving a stranded choice onto the first row now keeps it there when a row is added later.
  const removeRow = (index: number) => {
    const remaining = fields.length - 1;
    remove(index);
    for (const field of Object.values(CHOICE_FIELD)) {
      const choice = getValues(field);
      if (defaultRow(choice, remaining) !== choice) setValue(field, 0, { shouldDirty: true });
    }
  };
  const rowErrors = formState.errors.packings;
  const listError = rowErrors?.message ?? rowErrors?.root?.message;

  return (
    <div>
      <div className="overflow-x-auto rounded-xl border border-slate-200">
        <table className="w-full border-collapse text-sm">
          <thead className="bg-slate-50 text-xs font-semibold tracking-wide text-slate-600 uppercase">
            <tr>
              <th scope="col" className="px-3 py-2 text-left">Unit</th>
              <th scope="col" className="px-3 py-2 text-left">Label</th>
              <th scope="col" className="px-3 py-2 text-left">Base units per pack</th>
              <th scope="col" className="px-3 py-2 text-left">Defaults</th>
              <th scope="col" className="px-3 py-2">
                <span className="sr-only">Remove</span>
              </th>
            </tr>
          </thead>
          <tbody>
            {fields.map((field, index) => {
              const errors = rowErrors?.[index];
              const row = index + 1;
              return (
                <tr key={field.key} className="border-t border-slate-100 align-top">
                  <td className="px-3 py-2">
                    <select
                      aria-label={`Unit, row ${row}`}
                      aria-invalid={errors?.unitCode ? true : undefined}
                      className={cx(CELL_CONTROL, errors?.unitCode ? 'border-red-500' : 'border-slate-300')}
                      {...register(`packings.${index}.unitCode`)}
                    >
                      <option value="">Select…</option>
                      {units.map((unit) => (
                        <option key={unit.code} value={unit.code}>
                          {unit.name}
                        </option>
                      ))}
                    </select>
                    <CellError message={errors?.unitCode?.message} />
                  </td>
                  <td className="px-3 py-2">
                    <input
                      aria-label={`Label, row ${row}`}
                      aria-invalid={errors?.label ? true : undefined}
                      className={cx(CELL_CONTROL, errors?.label ? 'border-red-500' : 'border-slate-300')}
                      {...register(`packings.${index}.label`)}
                    />
                    <CellError message={errors?.label?.message} />
                  </td>
                  <td className="px-3 py-2">
                    <input
                      type="number"
                      min={1}
                      step={1}
                      inputMode="numeric"
                      aria-label={`Base units per pack, row ${row}`}
                      aria-invalid={errors?.unitsPerPack ? true : undefined}
                      className={cx(CELL_CONTROL, 'w-28', errors?.unitsPerPack ? 'border-red-500' : 'border-slate-300')}
                      {...register(`packings.${index}.unitsPerPack`)}
                    />
                    <CellError message={errors?.unitsPerPack?.message} />
                  </td>
                  <td className="px-3 py-2">
                    <div className="flex h-9 flex-wrap items-center gap-3">
                      {KINDS.map(({ kind, text }) => (
                        <label key={kind} className="inline-flex items-center gap-1 text-xs text-slate-700">
                          <input
                            type="radio"
                            name={`default-${kind}`}
                            aria-label={`Default ${kind} unit, row ${row}`}
                            checked={chosen[kind] === index}
                            onChange={() => setValue(CHOICE_FIELD[kind], index, { shouldDirty: true })}
                            className="accent-brand-500"
                          />
                          {text}
                        </label>
                      ))}
                    </div>
                  </td>
                  <td className="px-3 py-2 text-right">
                    {fields.length > 1 && (
                      <Button variant="ghost" size="sm" aria-label="Remove packing" title="Remove packing" onClick={() => removeRow(index)}>
                        <Trash2 aria-hidden="true" className="size-4" />
                      </Button>
                    )}
                  </td>
                </tr>
              );
            })}
          </tbody>
        </table>
      </div>
      {listError && (
        <p role="alert" className="mt-2 text-sm text-red-600">
          {listError}
        </p>
      )}
      <Button variant="secondary" size="sm" className="mt-3" onClick={() => append({ ...NEW_PACKING })}>
        <Plus aria-hidden="true" className="size-4" />
        Add packing
      </Button>
    </div>
  );
}
