import { useQuery } from '@tanstack/react-query';
import { z } from 'zod';
import { api } from '../../core/api';
import { EMPTY_MARK, formatDateTime } from '../../core/format';
import { Button, Card, DataTable, Input, PageHeader, useFormDialog, type Column } from '../../core/ui';
import { passwordField, withPasswordConfirmation } from '../../core/validate';

/** One signed-in session of the user, as GET /auth/sessions lists it. */
export interface SessionEntry {
  id: string;
  client_type: string;
  ip_address?: string | null;
  last_used_at?: string | null;
}

export const SESSIONS_KEY = ['sessions'] as const;
export const PASSWORD_CHANGED_TEXT = 'Password changed. Other sessions were signed out.';

const changePasswordSchema = withPasswordConfirmation(
  z.object({
    currentPassword: z.string().min(1, 'Required'),
    newPassword: passwordField(),
    confirm: z.string(),
  }),
  'newPassword',
  'confirm',
);

type ChangePasswordValues = z.infer<typeof changePasswordSchema>;

const EMPTY_FORM: ChangePasswordValues = { currentPassword: '', newPassword: '', confirm: '' };

const SESSION_COLUMNS: ReadonlyArray<Column<SessionEntry>> = [
  { key: 'client_type', header: 'Client', render: (session) => session.client_type },
  { key: 'ip_address', header: 'IP', render: (session) => session.ip_address || EMPTY_MARK },
  { key: 'last_used_at', header: 'Last active', render: (session) => formatDateTime(session.last_used_at) },
];

function ChangePasswordCard() {
  const { form, errors, onSubmit, saving } = useFormDialog({
    schema: changePasswordSchema,
    defaults: EMPTY_FORM,
    save: async ({ currentPassword, newPassword }) => {
      await api.post('/auth/change-password', { currentPassword, newPassword });
    },
    // The service has ended every other session; show the list as it now is.
    invalidate: [SESSIONS_KEY],
    savedText: PASSWORD_CHANGED_TEXT,
    onSaved: () => form.reset(EMPTY_FORM),
  });

  return (
    <Card title="Change password">
      <form noValidate onSubmit={onSubmit} className="flex max-w-[24rem] flex-col gap-4">
        <Input
          label="Current password"
          type="password"
          autoComplete="current-password"
          error={errors.currentPassword?.message}
          {...form.register('currentPassword')}
        />
        <Input
          label="New password"
          type="password"
          autoComplete="new-password"
          error={errors.newPassword?.message}
          {...form.register('newPassword')}
        />
        <Input
          label="Confirm new password"
          type="password"
          autoComplete="new-password"
          error={errors.confirm?.message}
          {...form.register('confirm')}
        />
        <div>
          <Button type="submit" loading={saving}>
            Update password
          </Button>
        </div>
      </form>
    </Card>
  );
}

function ActiveSessionsCard() {
  const sessions = useQuery({
    queryKey: SESSIONS_KEY,
    queryFn: async () => (await api.get<SessionEntry[]>('/auth/sessions')).data,
  });
  return (
    <Card title="Active sessions">
      <DataTable
        columns={SESSION_COLUMNS}
        data={sessions.data}
        rowKey={(session) => session.id}
        isLoading={sessions.isPending}
        error={sessions.error}
        emptyTitle="No active sessions"
      />
    </Card>
  );
}

/** The signed-in user's own settings: password and signed-in sessions. */
export function AccountSettingsPage() {
  return (
    <>
      <PageHeader title="Account settings" />
      <div className="grid grid-cols-1 items-start gap-5 xl:grid-cols-2">
        <ChangePasswordCard />
        <ActiveSessionsCard />
      </div>
    </>
  );
}
