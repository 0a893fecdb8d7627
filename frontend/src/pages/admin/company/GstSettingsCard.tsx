import { useQuery, useQueryClient } from '@tanstack/react-query';
import { useState } from 'react';
import { api, type ApiError } from '../../../core/api';
import { Button, Card, Checkbox, Input, useSave } from '../../../core/ui';

export const GST_SETTINGS_PATH = '/gst/settings';
export const GST_SETTINGS_KEY = [GST_SETTINGS_PATH] as const;
export const GST_SAVED = 'GST settings saved';
export const THRESHOLD_MESSAGE = 'Enter an amount in rupees, e.g. 50000';

export interface GstSettings {
  einvoiceEnabled: boolean;
  /** Rupees as exact decimal text. */
  ewayBillThreshold: string;
}

// Rupees with at most two decimals and no sign, as the service stores them in paise.
const RUPEES = /^\d{1,10}(\.\d{1,2})?$/;

export function thresholdError(text: string): string | undefined {
  return RUPEES.test(text.trim()) ? undefined : THRESHOLD_MESSAGE;
}

/** Whether e-invoicing applies to the company and the consignment value that needs an e-way bill. */
export function GstSettingsCard({ manage }: { manage: boolean }) {
  const settings = useQuery<GstSettings, ApiError>({
    queryKey: GST_SETTINGS_KEY,
    queryFn: async ({ signal }) => (await api.get<GstSettings>(GST_SETTINGS_PATH, { signal })).data,
  });
  // Each answer makes a fresh form, refilled from it.
  return <SettingsForm key={settings.dataUpdatedAt} loaded={settings.data} manage={manage} />;
}

function SettingsForm({ loaded, manage }: { loaded: GstSettings | undefined; manage: boolean }) {
  const queryClient = useQueryClient();
  const [form, setForm] = useState<GstSettings>(loaded ?? { einvoiceEnabled: false, ewayBillThreshold: '' });
  const [checked, setChecked] = useState(false);
  const save = useSave({
    save: async (body: GstSettings) => (await api.put<GstSettings>(GST_SETTINGS_PATH, body)).data,
    invalidate: [],
    savedText: GST_SAVED,
    onSaved: (answer) => queryClient.setQueryData(GST_SETTINGS_KEY, answer),
  });
  const error = checked ? thresholdError(form.ewayBillThreshold) : undefined;
  const submit = () => {
    setChecked(true);
    if (thresholdError(form.ewayBillThreshold) !== undefined) return;
    void save.run({ ...form, ewayBillThreshold: form.ewayBillThreshold.trim() });
  };

  return (
    <Card
      title="GST compliance"
      actions={
        manage ? (
          <Button size="sm" disabled={loaded === undefined} loading={save.saving} onClick={submit}>
            Save
          </Button>
        ) : undefined
      }
    >
      <div className="grid gap-3 xl:grid-cols-2">
        <Checkbox
          label="E-invoicing applies (aggregate turnover above the notified limit)"
          checked={form.einvoiceEnabled}
          disabled={!manage}
          onChange={(event) => setForm((current) => ({ ...current, einvoiceEnabled: event.target.checked }))}
        />
        <Input
          label="E-way bill needed above (₹)"
          inputMode="decimal"
          hint="₹50,000 by law; some states set another value"
          disabled={!manage}
          error={error}
          value={form.ewayBillThreshold}
          onChange={(event) => setForm((current) => ({ ...current, ewayBillThreshold: event.target.value }))}
        />
      </div>
    </Card>
  );
}
