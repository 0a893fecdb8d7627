import { act, screen, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { Route, Routes } from 'react-router';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { startLoopbackService, type LoopbackService } from '../../test/loopbackService';
import { renderWithProviders } from '../ui/testing/renderWithProviders';
import { ProvisioningProgress } from './ProvisioningProgress';
import { PROVISIONING_STEPS, stepState, type ProvisioningJob, type StepState } from './provisioning';

const CODES = PROVISIONING_STEPS.map((step) => step.code);

describe('stepState', () => {
  const running: ProvisioningJob = { status: 'RUNNING', currentStep: 'MIGRATE', completedSteps: ['CREATE_ROLE', 'CREATE_DATABASE'] };
  const failed: ProvisioningJob = { ...running, status: 'FAILED' };
  it.each<[string, ProvisioningJob | undefined, StepState[]]>([
    ['before the first answer', undefined, ['pending', 'pending', 'pending', 'pending', 'pending']],
    ['running the third step', running, ['done', 'done', 'running', 'pending', 'pending']],
    ['failed on the third step', failed, ['done', 'done', 'failed', 'pending', 'pending']],
    ['failed before anything completed', { status: 'FAILED', currentStep: 'CREATE_ROLE', completedSteps: [] }, ['failed', 'pending', 'pending', 'pending', 'pending']],
    // A completed step wins over being the current one.
    ['current step already completed', { status: 'RUNNING', currentStep: 'CREATE_ROLE', completedSteps: ['CREATE_ROLE'] }, ['done', 'pending', 'pending', 'pending', 'pending']],
    ['no lists in the answer', { status: 'QUEUED' }, ['pending', 'pending', 'pending', 'pending', 'pending']],
    ['succeeded', { status: 'SUCCEEDED', currentStep: null, completedSteps: CODES }, ['done', 'done', 'done', 'done', 'done']],
  ])('%s', (_name, job, expected) => {
    expect(CODES.map((code) => stepState(job, code))).toEqual(expected);
  });
});

describe('ProvisioningProgress', () => {
  let service: LoopbackService;

  beforeEach(async () => {
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'] });
    service = await startLoopbackService();
  });

  afterEach(async () => {
    vi.useRealTimers();
    await service.close();
  });

  function answers(...replies: { status?: number; body?: unknown }[]) {
    let index = 0;
    service.handle(() => replies[Math.min(index++, replies.length - 1)]!);
  }

  function rowStates() {
    const steps = screen.getByRole('list', { name: 'Setup steps' });
    return within(steps).getAllByRole('listitem').map((row) => row.getAttribute('data-state'));
  }

  // Timers are fake but the HTTP round trip is real: wait on I/O turns, not on timers.
  async function waitFor(check: () => void, limitMs = 3000) {
    const deadline = Date.now() + limitMs;
    for (;;) {
      try {
        check();
        return;
      } catch (failure) {
        if (Date.now() > deadline) throw failure;
      }
      await act(() => new Promise<void>((resolve) => setImmediate(resolve)));
    }
  }

  function render() {
    return renderWithProviders(
      <Routes>
        <Route path="/register" element={<ProvisioningProgress jobId="job-7" tenantCode="asha-pharma" />} />
        <Route path="/login" element={<p>sign-in page</p>} />
      </Routes>,
      { path: '/register' },
    );
  }

  async function pollOnce(ms: number, expectedRequests: number) {
    await act(async () => {
      await vi.advanceTimersByTimeAsync(ms);
    });
    // Let a request that the timers may have started reach the service before counting.
    const settle = Date.now() + 50;
    while (Date.now() < settle) await act(() => new Promise<void>((resolve) => setImmediate(resolve)));
    await waitFor(() => expect(service.received).toHaveLength(expectedRequests));
  }

  it('polls every second until it succeeds, then offers "Continue to sign in"', async () => {
    answers(
      { body: { status: 'RUNNING', currentStep: 'CREATE_ROLE', completedSteps: [] } },
      { body: { status: 'RUNNING', currentStep: 'MIGRATE', completedSteps: ['CREATE_ROLE', 'CREATE_DATABASE'] } },
      { body: { status: 'SUCCEEDED', currentStep: null, completedSteps: CODES } },
    );
    render();
    expect(screen.getByText('Organization code: asha-pharma')).toBeInTheDocument();
    expect(rowStates()).toEqual(['pending', 'pending', 'pending', 'pending', 'pending']);

    await waitFor(() => expect(rowStates()).toEqual(['running', 'pending', 'pending', 'pending', 'pending']));
    expect(service.received[0]).toMatchObject({ method: 'GET', pathname: '/public/tenants/provisioning/job-7' });
    await pollOnce(999, 1);
    await pollOnce(1, 2);
    await waitFor(() => expect(rowStates()).toEqual(['done', 'done', 'running', 'pending', 'pending']));
    expect(screen.queryByRole('button')).toBeNull();

    await pollOnce(1000, 3);
    await waitFor(() => expect(screen.getByRole('button', { name: 'Continue to sign in' })).toBeInTheDocument());
    const proceed = screen.getByRole('button', { name: 'Continue to sign in' });
    expect(rowStates()).toEqual(['done', 'done', 'done', 'done', 'done']);
    await pollOnce(5000, 3);

    vi.useRealTimers();
    await userEvent.click(proceed);
    expect(screen.getByText('sign-in page')).toBeInTheDocument();
  });

  it('stops on FAILED with a red cross on the current step and the failure alert', async () => {
    answers({ body: { status: 'FAILED', currentStep: 'MIGRATE', completedSteps: ['CREATE_ROLE', 'CREATE_DATABASE'] } });
    render();
    await waitFor(() => expect(screen.getByRole('alert')).toBeInTheDocument());
    expect(screen.getByRole('alert')).toHaveTextContent(
      'Setup could not be completed. Please contact Nostrafin support with your organization code; an administrator can safely resume the setup.',
    );
    expect(rowStates()).toEqual(['done', 'done', 'failed', 'pending', 'pending']);
    expect(screen.queryByRole('button', { name: 'Continue to sign in' })).toBeNull();
    await pollOnce(5000, 1);
  });

  it('retries a failed request after three seconds without showing it, and stops when left', async () => {
    answers({ status: 503, body: { detail: 'Service unavailable' } }, { body: { status: 'RUNNING', currentStep: 'CREATE_ROLE' } });
    const view = render();
    await waitFor(() => expect(service.received).toHaveLength(1));
    await pollOnce(2999, 1);
    expect(screen.queryByRole('alert')).toBeNull();
    await pollOnce(1, 2);
    await waitFor(() => expect(rowStates()[0]).toBe('running'));

    view.unmount();
    await pollOnce(10_000, 2);
  });
});
