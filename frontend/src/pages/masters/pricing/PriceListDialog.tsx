import { useId, useState } from 'react';
import { Button, Checkbox, DialogAlert, Input, LOOKUPS_KEY, Modal, Select, useSave } from '../../../core/ui';
import { priceListKeys, savePriceList } from './api';
import { PRICE_BASES, type PriceBasis, type PriceList } from './types';

export const PRICE_LIST_SAVED_TEXT = 'Price list saved';

export interface PriceListValues {
  code: string;
  name: string;
  basis: PriceBasis;
  adjustmentPct: string;
  active: boolean;
}

function startingValues(list: PriceList | null): PriceListValues {
  if (list === null) return { code: '', name: '', basis: 'PTR', adjustmentPct: '0', active: true };
  return {
    code: list.code,
    name: list.name,
    basis: list.basis,
    adjustmentPct: String(list.adjustmentPct),
    active: list.active,
  };
}

/** A new list is always created active; only an edit carries the stored version. */
export function priceListBody(values: PriceListValues, list: PriceList | null) {
  return {
    code: values.code.trim(),
    name: values.name.trim(),
    basis: values.basis,
    adjustmentPct: values.adjustmentPct.trim(),
    active: list === null ? true : values.active,
    ...(list !== null && { version: list.version }),
  };
}

export function PriceListDialog({ list, onClose }: { list: PriceList | null; onClose: () => void }) {
  const formId = useId();
  const [values, setValues] = useState(() => startingValues(list));
  const set = <Field extends keyof PriceListValues>(field: Field, value: PriceListValues[Field]) =>
    setValues((current) => ({ ...current, [field]: value }));

  const save = useSave({
    save: (body: ReturnType<typeof priceListBody>) => savePriceList(list, body),
    // Customer forms offer price lists from the lookups.
    invalidate: [priceListKeys.all, LOOKUPS_KEY],
    savedText: PRICE_LIST_SAVED_TEXT,
    failureIn: 'dialog',
    onSaved: onClose,
  });

  const ready = values.code.trim() !== '' && values.name.trim() !== '';

  return (
    <Modal
      open
      title={list === null ? 'New price list' : `Price list ${list.code}`}
      onClose={() => {
        if (!save.saving) onClose();
      }}
      footer={
        <>
          <Button variant="secondary" disabled={save.saving} onClick={onClose}>
            Cancel
          </Button>
          <Button type="submit" form={formId} loading={save.saving} disabled={!ready}>
            Save
          </Button>
        </>
      }
    >
      <DialogAlert message={save.failure} />
      <form
        id={formId}
        noValidate
        className="grid grid-cols-1 gap-4 sm:grid-cols-2"
        onSubmit={(event) => {
          event.preventDefault();
          if (ready) void save.run(priceListBody(values, list));
        }}
      >
        <Input label="Code" required value={values.code} onChange={(event) => set('code', event.target.value)} />
        <Input label="Name" required value={values.name} onChange={(event) => set('name', event.target.value)} />
        <Select label="Based on" value={values.basis} onChange={(event) => set('basis', event.target.value as PriceBasis)}>
          {PRICE_BASES.map((basis) => (
            <option key={basis} value={basis}>
              {basis}
            </option>
          ))}
        </Select>
        <Input
          label="Adjustment (%)"
          type="number"
          step="0.001"
          min={-100}
          max={100}
          hint="e.g. -5 for 5% below the basis price"
          value={values.adjustmentPct}
          onChange={(event) => set('adjustmentPct', event.target.value)}
        />
        {list !== null && (
          <Checkbox label="Active" checked={values.active} onChange={(event) => set('active', event.target.checked)} />
        )}
      </form>
    </Modal>
  );
}
