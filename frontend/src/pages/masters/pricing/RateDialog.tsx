import { useMutation, useQueryClient, type QueryKey } from '@tanstack/react-query';
import { useId, useState } from 'react';
import { api, toApiError } from '../../../core/api';
import { formatMoney, today } from '../../../core/format';
import { Button, Input, Modal, ProductPicker, useToast, type ProductPick } from '../../../core/ui';
import { DialogAlert } from './DialogAlert';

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
  /** The collection the new rate is posted to. */
  path: string;
  refreshKey: QueryKey;
  onClose: () => void;
  /** After the rate is saved and before the dialog closes. */
  onSaved?: () => void;
}

/** Adds one product's rate to a price list or a customer's special prices. */
export function RateDialog({ title, path, refreshKey, onClose, onSaved }: RateDialogProps) {
  const formId = useId();
  const toast = useToast();
  const queryClient = useQueryClient();
  const [values, setValues] = useState<RateValues>(() => ({
    product: null,
    rate: '',
    discountPct: '0',
    effectiveFrom: today(),
  }));
  const [failure, setFailure] = useState<string | null>(null);
  const set = <Field extends keyof RateValues>(field: Field, value: RateValues[Field]) =>
    setValues((current) => ({ ...current, [field]: value }));

  const save = useMutation({
    mutationFn: async () => {
      await api.post(path, rateBody(values));
    },
    onSuccess: () => {
      toast.success(RATE_SAVED_TEXT);
      void queryClient.invalidateQueries({ queryKey: refreshKey });
      onSaved?.();
      onClose();
    },
    onError: (error) => setFailure(toApiError(error).message),
  });

  return (
    <Modal
      open
      title={title}
      onClose={() => {
        if (!save.isPending) onClose();
      }}
      footer={
        <>
          <Button variant="secondary" disabled={save.isPending} onClick={onClose}>
            Cancel
          </Button>
          <Button type="submit" form={formId} loading={save.isPending} disabled={!canSaveRate(values)}>
            Save rate
          </Button>
        </>
      }
    >
      <DialogAlert message={failure} />
      <ProductPicker className="mb-4" value={values.product} onChange={(product) => set('product', product)} />
      <form
        id={formId}
        noValidate
        className="grid grid-cols-1 gap-4 sm:grid-cols-2"
        onSubmit={(event) => {
          event.preventDefault();
          if (canSaveRate(values)) save.mutate();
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
