import { screen, waitFor, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { afterEach, describe, expect, it } from 'vitest';
import { startLoopbackService, type Answer, type LoopbackService, type ReceivedRequest } from '../../test/loopbackService';
import { renderWithProviders } from '../../core/ui/testing/renderWithProviders';
import { AccountSettingsPage } from './AccountSettingsPage';

let service: LoopbackService | undefined;
afterEach(async () => {
  await service?.close();
  service = undefined;
});

const SESSIONS = [
  { id: 's1', client_type: 'DESKTOP', ip_address: '10.0.0.7', last_used_at: '2026-03-05T04:34:00Z', current: true },
  { id: 's2', client_type: 'WEB', ip_address: null },
];

async function open(changePassword: (request: ReceivedRequest) => Answer = () => ({ status: 204 }), sessions: Answer = { status: 200, body: SESSIONS }) {
  service = await startLoopbackService((request) => {
    if (request.path === '/auth/sessions') return sessions;
    if (request.path === '/auth/change-password') return changePassword(request);
    return { status: 404 };
  });
  renderWithProviders(<AccountSettingsPage />, { path: '/settings/account' });
  const user = userEvent.setup();
  const fill = async (current: string, next: string, confirm: string) => {
    if (current) await user.type(screen.getByLabelText('Current password'), current);
    if (next) await user.type(screen.getByLabelText('New password'), next);
    if (confirm) await user.type(screen.getByLabelText('Confirm new password'), confirm);
    await user.click(screen.getByRole('button', { name: 'Update password' }));
  };
  return { service, user, fill };
}

describe('change password', () => {
  it.each([
    { current: 'old-pass1', next: 'newpass12', confirm: 'newpass13', field: 'Confirm new password', message: 'Passwords do not match' },
    { current: '', next: 'newpass12', confirm: 'newpass12', field: 'Current password', message: 'Required' },
    { current: 'old-pass1', next: 'short1', confirm: 'short1', field: 'New password', message: 'Use 8+ characters with at least one letter and one digit' },
  ])('stops at "$message" under $field', async ({ current, next, confirm, field, message }) => {
    const { fill } = await open();
    await fill(current, next, confirm);
    expect(await screen.findByText(message)).toBeInTheDocument();
    expect(screen.getByLabelText(field)).toHaveAttribute('aria-invalid', 'true');
    expect(service?.to('/auth/change-password')).toHaveLength(0);
  });

  it('sends the two passwords, empties the form and reads the sessions again', async () => {
    const { fill } = await open();
    await screen.findByText('DESKTOP');
    await fill('old-pass1', 'newpass12', 'newpass12');

    expect(await screen.findByText('Password changed. Other sessions were signed out.')).toBeInTheDocument();
    expect(service?.to('/auth/change-password')[0]?.body).toEqual({ currentPassword: 'old-pass1', newPassword: 'newpass12' });
    for (const label of ['Current password', 'New password', 'Confirm new password']) {
      expect(screen.getByLabelText(label)).toHaveValue('');
    }
    await waitFor(() => expect(service?.to('/auth/sessions')).toHaveLength(2));
  });

  it('puts the service’s field errors under their fields and toasts any other failure', async () => {
    let answer: Answer = { status: 400, body: { detail: 'Invalid input', code: 'VALIDATION', errors: { currentPassword: 'The current password is not correct.' } } };
    const { fill, user } = await open(() => answer);
    await fill('wrong-pass1', 'newpass12', 'newpass12');
    const current = screen.getByLabelText('Current password');
    expect(await screen.findByText('The current password is not correct.')).toBeInTheDocument();
    expect(current).toHaveAttribute('aria-invalid', 'true');

    answer = { status: 500, body: { detail: 'Storage unavailable' } };
    await user.click(screen.getByRole('button', { name: 'Update password' }));
    expect(await screen.findByText('Storage unavailable')).toBeInTheDocument();
  });
});

describe('active sessions', () => {
  it('lists client, IP and last use, with a dash where a value is missing', async () => {
    await open();
    const table = await screen.findByRole('table');
    const rows = within(table).getAllByRole('row');
    expect(within(rows[0] as HTMLElement).getAllByRole('columnheader').map((cell) => cell.textContent)).toEqual(['Client', 'IP', 'Last active']);
    expect(rows[1]).toHaveTextContent(/DESKTOP10\.0\.0\.705\/03\/2026/);
    expect(within(rows[2] as HTMLElement).getAllByRole('cell').map((cell) => cell.textContent)).toEqual(['WEB', '—', '—']);
  });

  it('shows a failed read without offering to try again', async () => {
    await open(undefined, { status: 500, body: { detail: 'Sessions are unavailable' } });
    expect(await screen.findByText('Sessions are unavailable')).toBeInTheDocument();
    expect(screen.queryByRole('button', { name: 'Try again' })).not.toBeInTheDocument();
  });
});
