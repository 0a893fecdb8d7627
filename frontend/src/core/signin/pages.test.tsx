import { screen, waitFor } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { lastTenantCode } from '../auth';
import { startLoopbackService, type LoopbackService } from '../../test/loopbackService';
import { renderWithProviders } from '../ui/testing/renderWithProviders';
import { RegisterPage } from './RegisterPage';
import { ResetPasswordPage } from './ResetPasswordPage';

let service: LoopbackService;

beforeEach(async () => {
  localStorage.clear();
  service = await startLoopbackService();
});

afterEach(async () => {
  await service.close();
});

async function fillRegistration(user: ReturnType<typeof userEvent.setup>) {
  const type = (label: string, text: string) => user.type(screen.getByLabelText(label, { exact: false }), text);
  await type('Registered business name', 'Asha Pharma Distributors');
  await user.selectOptions(screen.getByLabelText('State', { exact: false }), '27');
  await type('Phone', '9820012345');
  await type('Organization code', ' Asha-Pharma ');
  await type('Full name', 'Asha Rao');
  await type('Email', 'asha@example.in');
  await type('Username', 'asha');
  await user.type(screen.getByLabelText(/^Password/), 'secret123');
  await type('Confirm password', 'secret123');
}

describe('RegisterPage', () => {
  it('puts a service field error under its field and shows no message above the form', async () => {
    service.handle(() => ({
      status: 422,
      body: { detail: 'Validation failed', code: 'VALIDATION', errors: { tenantCode: 'Organization code is already taken' } },
    }));
    const user = userEvent.setup();
    renderWithProviders(<RegisterPage />, { path: '/register' });
    await fillRegistration(user);
    await user.click(screen.getByRole('button', { name: 'Create workspace' }));

    const code = screen.getByLabelText('Organization code', { exact: false });
    await waitFor(() => expect(code).toHaveAccessibleDescription('Organization code is already taken'));
    expect(screen.queryByText('Validation failed')).toBeNull();
    expect(service.received[0]?.body).toMatchObject({ tenantCode: 'asha-pharma', gstin: null, state: 'Maharashtra' });
    expect(service.received[0]?.body).not.toHaveProperty('confirm');
  });

  it('shows the message above the form when the service names no field', async () => {
    service.handle(() => ({ status: 503, body: { detail: 'Registration is closed for maintenance' } }));
    const user = userEvent.setup();
    renderWithProviders(<RegisterPage />, { path: '/register' });
    await fillRegistration(user);
    await user.click(screen.getByRole('button', { name: 'Create workspace' }));
    expect(await screen.findByRole('alert')).toHaveTextContent('Registration is closed for maintenance');
  });

  it('remembers the new code and switches to the progress view', async () => {
    service.handle((request) =>
      request.method === 'POST'
        ? { status: 202, body: { jobId: 'job-1', tenantCode: 'asha-pharma' } }
        : { body: { status: 'RUNNING', currentStep: 'CREATE_ROLE', completedSteps: [] } },
    );
    const user = userEvent.setup();
    renderWithProviders(<RegisterPage />, { path: '/register' });
    await fillRegistration(user);
    await user.click(screen.getByRole('button', { name: 'Create workspace' }));

    expect(await screen.findByText('Organization code: asha-pharma')).toBeInTheDocument();
    expect(screen.queryByRole('button', { name: 'Create workspace' })).toBeNull();
    expect(lastTenantCode.get()).toBe('asha-pharma');
    await waitFor(() => expect(service.received.some((r) => r.pathname === '/public/tenants/provisioning/job-1')).toBe(true));
  });

  it('opens the legal pages in a new window without opener or referrer', () => {
    renderWithProviders(<RegisterPage />, { path: '/register' });
    for (const [name, path] of [
      ['Terms of Service', '/terms.html'],
      ['Data Processing Agreement', '/dpa.html'],
      ['Privacy Policy', '/privacy.html'],
    ] as const) {
      const link = screen.getByRole('link', { name });
      expect(link.getAttribute('href')).toMatch(new RegExp(`^https?://[^/]+.*${path.replace('.', '\\.')}$`));
      expect(link).toHaveAttribute('target', '_blank');
      expect(link.getAttribute('rel')?.split(' ')).toEqual(expect.arrayContaining(['noopener', 'noreferrer']));
    }
  });
});

describe('ResetPasswordPage', () => {
  it('starts from the code in the address and sends it with the new password', async () => {
    const code = 'A1B2C3D4E5F6G7H8J9K0';
    service.handle(() => ({ status: 204 }));
    const user = userEvent.setup();
    renderWithProviders(<ResetPasswordPage />, { path: `/reset-password?token=${code}` });
    expect(screen.getByLabelText('Reset code')).toHaveValue(code);

    await user.type(screen.getByLabelText('New password'), 'secret123');
    await user.type(screen.getByLabelText('Confirm password'), 'secret123');
    await user.click(screen.getByRole('button', { name: 'Reset password' }));

    expect(await screen.findByText('Your password has been changed and all existing sessions were signed out.')).toBeInTheDocument();
    expect(service.received[0]).toMatchObject({ pathname: '/auth/reset-password', body: { token: code, newPassword: 'secret123' } });
  });
});
