import { useId, useState } from 'react';
import { Button, DialogAlert, Input, Modal, useSave } from '../../../core/ui';
import { addTaxRate, taxProfileKeys } from './api';
import { isPercentWithin, plainNumber } from './numbers';
import type { TaxProfile } from './types';

export const RATE_SCHEDULED_TEXT = 'GST rate scheduled';

export interface TaxRateValues {
  igstRate: string;
  cessRate: string;
  effectiveFrom: string;
  notificationRef: string;
}

/** "Add rate" needs an IGST rate from 0 to 100 and a start date; the service checks the rest. */
export function canAddTaxRate(values: TaxRateValues): boolean {
  return isPercentWithin(values.igstRate, 0, 100) && values.effectiveFrom !== '';
}

export function taxRateBody(values: TaxRateValues) {
  const cess = values.cessRate.trim();
  const reference = values.notificationRef.trim();
  return {
    igstRate: values.igstRate.trim(),
    cessRate: cess === '' ? '0' : cess,
    effectiveFrom: values.effectiveFrom,
    notificationRef: reference === '' ? null : reference,
  };
}

export function TaxRateDialog({ profile, onClose }: { profile: TaxProfile; onClose: () => void }) {
  const formId = useId();
  const [values, setValues] = useState<TaxRateValues>({ igstRate: '', cessRate: '0', effectiveFrom: '', notificationRef: '' });
  const change = (field: keyof TaxRateValues) => (event: { target: { value: string } }) =>
    setValues((current) => ({ ...current, [field]: event.target.value }));

  const save = useSave({
    save: (body: ReturnType<typeof taxRateBody>) => addTaxRate(profile.id, body),
    invalidate: [taxProfileKeys.all],
    savedText: RATE_SCHEDULED_TEXT,
    failureIn: 'dialog',
    onSaved: onClose,
  });

  const half = values.igstRate.trim() === '' ? undefined : plainNumber(Number(values.igstRate) / 2);

  return (
    <Modal
      open
      title={`New rate for ${profile.name}`}
      onClose={() => {
        if (!save.saving) onClose();
      }}
      footer={
        <>
          <Button variant="secondary" disabled={save.saving} onClick={onClose}>
            Cancel
          </Button>
          <Button type="submit" form={formId} loading={save.saving} disabled={!canAddTaxRate(values)}>
            Add rate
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
          if (canAddTaxRate(values)) void save.run(taxRateBody(values));
        }}
      >
        <Input
          label="IGST rate (%)"
          type="number"
          step="0.001"
          min={0}
          max={100}
          required
          hint={half === undefined ? undefined : `CGST ${half}% + SGST ${half}%`}
          value={values.igstRate}
          onChange={change('igstRate')}
        />
        <Input label="Cess (%)" type="number" step="0.001" min={0} value={values.cessRate} onChange={change('cessRate')} />
        <Input
          label="Effective from"
          type="date"
          required
          hint="The current rate closes the day before."
          value={values.effectiveFrom}
          onChange={change('effectiveFrom')}
        />
        <Input label="Notification reference" value={values.notificationRef} onChange={change('notificationRef')} />
      </form>
    </Modal>
  );
}
