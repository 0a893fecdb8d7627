import { useMutation, useQueryClient } from '@tanstack/react-query';
import { useId, useState } from 'react';
import { api, toApiError } from '../../../core/api';
import { Button, Checkbox, Input, LOOKUPS_KEY, Modal, Select, useToast } from '../../../core/ui';
import { DialogAlert } from './DialogAlert';
import { PRICE_BASES, PRICE_LISTS_KEY, type PriceBasis, type PriceList } from './types';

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
  const toast = useToast();
  const queryClient = useQueryClient();
  const [values, setValues] = useState(() => startingValues(list));
  const [failure, setFailure] = useState<string | null>(null);
  const set = <Field extends keyof PriceListValues>(field: Field, value: PriceListValues[Field]) =>
    setValues((current) => ({ ...current, [field]: value }));

  const save = useMutation({
    mutationFn: async () => {
      const body = priceListBody(values, list);
      if (list === null) await api.post('/price-lists', body);
      else await api.put(`/price-lists/${list.id}`, body);
    },
    onSuccess: () => {
      toast.success(PRICE_LIST_SAVED_TEXT);
      // Customer forms offer price lists from the lookups.
      void queryClient.invalidateQueries({ queryKey: PRICE_LISTS_KEY });
      void queryClient.invalidateQueries({ queryKey: LOOKUPS_KEY });
      onClose();
    },
    onError: (error) => setFailure(toApiError(error).message),
  });

  const ready = values.code.trim() !== '' && values.name.trim() !== '';

  return (
    <Modal
      open
      title={list === null ? 'New price list' : `Price list ${list.code}`}
      onClose={() => {
        if (!save.isPending) onClose();
      }}
      footer={
        <>
          <Button variant="secondary" disabled={save.isPending} onClick={onClose}>
            Cancel
          </Button>
          <Button type="submit" form={formId} loading={save.isPending} disabled={!ready}>
            Save
          </Button>
        </>
      }
    >
      <DialogAlert message={failure} />
      <form
        id={formId}
        noValidate
        className="grid grid-cols-1 gap-4 sm:grid-cols-2"
        onSubmit={(event) => {
          event.preventDefault();
          if (ready) save.mutate();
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
