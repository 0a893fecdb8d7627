import { useQueryClient } from '@tanstack/react-query';
import { z } from 'zod';
import { api } from '../core/api';
import { useAuth } from '../core/auth';
import { Button, Card, Checkbox, Input, Select, useFormDialog } from '../core/ui';
import { PAPER_FORMATS } from './paperFormats';
import {
  HEADER_NOTE_MAX,
  PRINT_SETTINGS_KEY,
  PRINT_SETTINGS_PATH,
  usePrintSettings,
  type PrintSettings,
} from './printSettings';

export const PRINT_FORMAT_SAVED = 'Print format saved';

const formSchema = z.object({
  defaultFormat: z.enum(['A4', 'THERMAL_80', 'THERMAL_58']),
  headerNote: z.string().max(HEADER_NOTE_MAX),
  showBatchExpiry: z.boolean(),
  showHsn: z.boolean(),
  showGstSummary: z.boolean(),
  showTerms: z.boolean(),
});

type FormValues = z.infer<typeof formSchema>;

function toForm(settings: PrintSettings): FormValues {
  return {
    defaultFormat: settings.defaultFormat,
    headerNote: settings.headerNote ?? '',
    showBatchExpiry: settings.showBatchExpiry,
    showHsn: settings.showHsn,
    showGstSummary: settings.showGstSummary,
    showTerms: settings.showTerms,
  };
}

/** The whole record as the service stores it; a blank note is no note. */
export function toPrintSettingsRequest(values: FormValues, version: number | undefined): PrintSettings & { version: number } {
  const note = values.headerNote.trim();
  return { ...values, headerNote: note === '' ? null : note, version: version ?? 0 };
}

function PrintSettingsForm({ initial, loading }: { initial: PrintSettings; loading: boolean }) {
  const queryClient = useQueryClient();
  const { form, errors, onSubmit, saving } = useFormDialog({
    schema: formSchema,
    defaults: toForm(initial),
    save: async (values) => {
      // The version last read, so that two administrators saving at once do not overwrite blindly.
      const current = queryClient.getQueryData<PrintSettings>(PRINT_SETTINGS_KEY);
      return (await api.put<PrintSettings>(PRINT_SETTINGS_PATH, toPrintSettingsRequest(values, current?.version))).data;
    },
    // The answer is the stored record; nothing else shows it.
    invalidate: [],
    savedText: PRINT_FORMAT_SAVED,
    onSaved: (saved) => {
      queryClient.setQueryData(PRINT_SETTINGS_KEY, saved);
      form.reset(toForm(saved));
    },
  });

  return (
    <form noValidate onSubmit={onSubmit} className="flex max-w-[32rem] flex-col gap-4">
      <Select label="Default paper" error={errors.defaultFormat?.message} {...form.register('defaultFormat')}>
        {PAPER_FORMATS.map((format) => (
          <option key={format.value} value={format.value}>
            {format.label}
          </option>
        ))}
      </Select>
      <Input
        label="Header note (optional)"
        placeholder="e.g. Get well soon"
        error={errors.headerNote?.message}
        {...form.register('headerNote')}
      />
      <div className="flex flex-col gap-2">
        <Checkbox label="Print batch and expiry" {...form.register('showBatchExpiry')} />
        <Checkbox label="Print HSN codes" {...form.register('showHsn')} />
        <Checkbox label="Print GST summary by rate" {...form.register('showGstSummary')} />
        <Checkbox label="Print terms & conditions" {...form.register('showTerms')} />
      </div>
      <div>
        <Button type="submit" loading={saving} disabled={loading}>
          Save print format
        </Button>
      </div>
    </form>
  );
}

function PrintSettingsCard() {
  const { settings, loaded, query } = usePrintSettings();
  return (
    <Card title="Invoice print format">
      {/* A fresh form once the stored settings arrive, replacing the built-in defaults. */}
      <PrintSettingsForm key={loaded ? 'loaded' : 'defaults'} initial={settings} loading={query.isPending} />
    </Card>
  );
}

/** The tenant's invoice print format, for the company page; shown to company managers only. */
export function PrintSettingsEditor() {
  const { can } = useAuth();
  return can('COMPANY_MANAGE') ? <PrintSettingsCard /> : null;
}
