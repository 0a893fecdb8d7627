import type { QueryKey } from '@tanstack/react-query';
import { useId, useState } from 'react';
import { formatMoney, today } from '../../../core/format';
import { Button, DialogAlert, Input, Modal, ProductPicker, useSave, type ProductPick } from '../../../core/ui';

export const RATE_SAVED_TEXT = 'Rate saved';

export interface RateValues {
  product: ProductPick | null;
  rate: string;
  discountPct: string;
  effectiveFrom: string;
}

/** "Save rate" needs a product and a rate; the service judges the rest. */
export function canSaveRate(values: RateValues): boolean {
  return values.product !== null && values.rate.trim() !== '';
}

export function rateBody(values: RateValues) {
  const discount = values.discountPct.trim();
  return {
    productId: values.product?.id,
    rate: values.rate.trim(),
    discountPct: discount === '' ? '0' : discount,
    effectiveFrom: values.effectiveFrom,
  };
}

export interface RateDialogProps {
  title: string;
  /** Sends the new rate to its collection. */
  save: (body: ReturnType<typeof rateBody>) => Promise<void>;
  /** What shows the rate once saved. */
  invalidate: readonly QueryKey[];
  onClose: () => void;
}

/** Adds one product's rate to a price list or a customer's special prices. */
export function RateDialog({ title, save: send, invalidate, onClose }: RateDialogProps) {
  const formId = useId();
  const [values, setValues] = useState<RateValues>(() => ({
    product: null,
    rate: '',
    discountPct: '0',
    effectiveFrom: today(),
  }));
  const set = <Field extends keyof RateValues>(field: Field, value: RateValues[Field]) =>
    setValues((current) => ({ ...current, [field]: value }));

  const save = useSave({ save: send, invalidate, savedText: RATE_SAVED_TEXT, failureIn: 'dialog', onSaved: onClose });

  return (
    <Modal
      open
      title={title}
      onClose={() => {
        if (!save.saving) onClose();
      }}
      footer={
        <>
          <Button variant="secondary" disabled={save.saving} onClick={onClose}>
            Cancel
          </Button>
          <Button type="submit" form={formId} loading={save.saving} disabled={!canSaveRate(values)}>
            Save rate
          </Button>
        </>
      }
    >
      <DialogAlert message={save.failure} />
      <ProductPicker className="mb-4" value={values.product} onChange={(product) => set('product', product)} />
      <form
        id={formId}
        noValidate
        className="grid grid-cols-1 gap-4 sm:grid-cols-2"
        onSubmit={(event) => {
          event.preventDefault();
          if (canSaveRate(values)) void save.run(rateBody(values));
        }}
      >
        <Input
          label="Rate (per price pack)"
          type="number"
          step="0.0001"
          min={0}
          required
          hint={values.product === null ? undefined : `MRP ${formatMoney(values.product.mrp)}`}
          value={values.rate}
          onChange={(event) => set('rate', event.target.value)}
        />
        <Input
          label="Discount (%)"
          type="number"
          step="0.01"
          min={0}
          max={100}
          value={values.discountPct}
          onChange={(event) => set('discountPct', event.target.value)}
        />
        <Input
          label="Effective from"
          type="date"
          value={values.effectiveFrom}
          onChange={(event) => set('effectiveFrom', event.target.value)}
        />
      </form>
    </Modal>
  );
}
