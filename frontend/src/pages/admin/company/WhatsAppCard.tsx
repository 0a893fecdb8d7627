import { useQuery, useQueryClient } from '@tanstack/react-query';
import { useState } from 'react';
import { api, type ApiError } from '../../../core/api';
import { formatDateTime } from '../../../core/format';
import { Button, Card, Checkbox, Input, useSave, useToast } from '../../../core/ui';

export const WHATSAPP_SETTINGS_PATH = '/whatsapp/settings';
export const WHATSAPP_SETTINGS_KEY = [WHATSAPP_SETTINGS_PATH] as const;
export const WHATSAPP_SAVED = 'WhatsApp settings saved';
export const WEBHOOK_PATH = '/api/v1/public/whatsapp/webhook';
const SAVED_SECRET = 'Saved — leave blank to keep';

export interface WhatsAppSettings {
  enabled: boolean;
  autoSend: boolean;
  phoneNumberId: string | null;
  businessAccountId: string | null;
  templateName: string | null;
  templateLanguage: string;
  accessTokenSet: boolean;
  appSecretSet: boolean;
  live: boolean;
  verifiedPhone: string | null;
  verifiedAt: string | null;
  lastVerifyError: string | null;
  missing: string[];
}

export interface WhatsAppForm {
  enabled: boolean;
  autoSend: boolean;
  phoneNumberId: string;
  businessAccountId: string;
  templateName: string;
  templateLanguage: string;
  accessToken: string;
  appSecret: string;
}

export const EMPTY_FORM: WhatsAppForm = {
  enabled: false,
  autoSend: true,
  phoneNumberId: '',
  businessAccountId: '',
  templateName: '',
  templateLanguage: 'en',
  accessToken: '',
  appSecret: '',
};

/** The stored settings as the form shows them; the secret fields always start empty. */
export function formOf(settings: WhatsAppSettings): WhatsAppForm {
  return {
    enabled: settings.enabled,
    autoSend: settings.autoSend,
    phoneNumberId: settings.phoneNumberId ?? '',
    businessAccountId: settings.businessAccountId ?? '',
    templateName: settings.templateName ?? '',
    templateLanguage: settings.templateLanguage,
    accessToken: '',
    appSecret: '',
  };
}

function Status({ settings }: { settings: WhatsAppSettings }) {
  if (settings.live) {
    return (
      <p className="text-sm text-green-700">
        Live: connected to {settings.verifiedPhone} on {formatDateTime(settings.verifiedAt)}.
        {!settings.appSecretSet && ' Add the app secret to see delivered and read receipts.'}
      </p>
    );
  }
  return (
    <div className="text-sm text-amber-700">
      <p>Nothing is sent until setup is complete. Still needed: {settings.missing.join(' · ')}</p>
      {settings.lastVerifyError !== null && <p>Last check: {settings.lastVerifyError}</p>}
    </div>
  );
}

/** The tenant's WhatsApp Business sending: ids, template, secrets (only ever sent) and the connection check. */
export function WhatsAppCard() {
  const settings = useQuery<WhatsAppSettings, ApiError>({
    queryKey: WHATSAPP_SETTINGS_KEY,
    queryFn: async ({ signal }) => (await api.get<WhatsAppSettings>(WHATSAPP_SETTINGS_PATH, { signal })).data,
  });
  // Each answer makes a fresh form: refilled from it, the secret fields empty.
  return <SettingsCard key={settings.dataUpdatedAt} loaded={settings.data} pending={settings.isPending} />;
}

function SettingsCard({ loaded, pending }: { loaded: WhatsAppSettings | undefined; pending: boolean }) {
  const queryClient = useQueryClient();
  const toast = useToast();
  const [form, setForm] = useState<WhatsAppForm>(loaded === undefined ? EMPTY_FORM : formOf(loaded));

  const replace = (answer: WhatsAppSettings) => queryClient.setQueryData(WHATSAPP_SETTINGS_KEY, answer);
  const save = useSave({
    save: async (body: WhatsAppForm) => (await api.put<WhatsAppSettings>(WHATSAPP_SETTINGS_PATH, body)).data,
    invalidate: [],
    savedText: WHATSAPP_SAVED,
    onSaved: replace,
  });
  const verify = useSave({
    save: async () => (await api.post<WhatsAppSettings>(`${WHATSAPP_SETTINGS_PATH}/verify`)).data,
    invalidate: [],
    onSaved: (answer) => {
      replace(answer);
      if (answer.verifiedAt !== null) toast.success(`Connected to ${answer.verifiedPhone ?? ''}`);
      else toast.error(answer.lastVerifyError ?? 'Verification failed');
    },
  });
  const set = <Key extends keyof WhatsAppForm>(key: Key, value: WhatsAppForm[Key]) => setForm((current) => ({ ...current, [key]: value }));
  const canVerify = loaded !== undefined && loaded.phoneNumberId !== null && loaded.phoneNumberId !== '' && loaded.accessTokenSet;

  return (
    <Card
      title="WhatsApp invoice delivery"
      actions={
        <>
          <Button variant="secondary" size="sm" disabled={!canVerify} loading={verify.saving} onClick={() => void verify.run(undefined)}>
            Verify connection
          </Button>
          <Button size="sm" disabled={pending} loading={save.saving} onClick={() => void save.run(form)}>
            Save
          </Button>
        </>
      }
    >
      <div className="grid gap-4">
        <p className="text-sm text-slate-600">
          Posted invoices are sent as a PDF from your own WhatsApp Business number using a template Meta has approved.
          Drafts, provisional slips and cancelled bills are never sent.
        </p>
        {loaded !== undefined && <Status settings={loaded} />}
        <div className="grid gap-3 xl:grid-cols-2">
          <Checkbox label="Send invoices on WhatsApp" checked={form.enabled} onChange={(event) => set('enabled', event.target.checked)} />
          <Checkbox
            label="Send automatically after posting (company default)"
            checked={form.autoSend}
            onChange={(event) => set('autoSend', event.target.checked)}
          />
          <Input
            label="Phone number ID"
            inputMode="numeric"
            hint="WhatsApp Manager → Phone numbers"
            value={form.phoneNumberId}
            onChange={(event) => set('phoneNumberId', event.target.value)}
          />
          <Input
            label="WhatsApp Business Account ID"
            inputMode="numeric"
            value={form.businessAccountId}
            onChange={(event) => set('businessAccountId', event.target.value)}
          />
          <Input
            label="Approved template name"
            hint="Document header; body {{1}} customer, {{2}} invoice no., {{3}} amount, {{4}} company"
            value={form.templateName}
            onChange={(event) => set('templateName', event.target.value)}
          />
          <Input
            label="Template language"
            hint="e.g. en or en_US"
            value={form.templateLanguage}
            onChange={(event) => set('templateLanguage', event.target.value)}
          />
          <Input
            label="Permanent access token"
            type="password"
            autoComplete="off"
            placeholder={loaded?.accessTokenSet ? SAVED_SECRET : 'System user token with whatsapp_business_messaging'}
            value={form.accessToken}
            onChange={(event) => set('accessToken', event.target.value)}
          />
          <Input
            label="App secret (for receipts)"
            type="password"
            autoComplete="off"
            placeholder={loaded?.appSecretSet ? SAVED_SECRET : 'Meta app → Settings → Basic'}
            value={form.appSecret}
            onChange={(event) => set('appSecret', event.target.value)}
          />
        </div>
        <p className="text-xs text-slate-600">
          Webhook for receipts: <code className="font-mono">{WEBHOOK_PATH}</code> on your Corvandel address, field{' '}
          <code className="font-mono">messages</code>, with the verify token your Corvandel administrator gives you.
        </p>
      </div>
    </Card>
  );
}
