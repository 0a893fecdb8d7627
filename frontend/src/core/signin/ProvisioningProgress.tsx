import { Check, X } from 'lucide-react';
import { useNavigate } from 'react-router';
import { Button, Spinner } from '../ui';
import { SignInLayout } from './SignInLayout';
import { PROVISIONING_STEPS, stepState, useProvisioningJob, type StepState } from './provisioning';

export interface ProvisioningProgressProps {
  jobId: string;
  tenantCode: string;
}

const STATE_LABEL: Record<StepState, string> = {
  done: 'done',
  failed: 'failed',
  running: 'in progress',
  pending: 'waiting',
};

function StepIcon({ state }: { state: StepState }) {
  switch (state) {
    case 'done':
      return (
        <span className="flex size-6 items-center justify-center rounded-full bg-green-600 text-white">
          <Check aria-hidden="true" className="size-4" />
        </span>
      );
    case 'failed':
      return (
        <span className="flex size-6 items-center justify-center rounded-full bg-red-600 text-white">
          <X aria-hidden="true" className="size-4" />
        </span>
      );
    case 'running':
      return (
        <span className="flex size-6 items-center justify-center text-brand-600">
          <Spinner />
        </span>
      );
    case 'pending':
      return <span className="size-6 rounded-full border-2 border-slate-300" />;
  }
}

/** What the registration page becomes once the workspace is being set up. */
export function ProvisioningProgress({ jobId, tenantCode }: ProvisioningProgressProps) {
  const job = useProvisioningJob(jobId);
  const navigate = useNavigate();

  return (
    <SignInLayout title="Setting up your Corvandel workspace" subtitle={`Organization code: ${tenantCode}`}>
    <div className="flex flex-col gap-6">
      <ol aria-label="Setup steps" className="flex flex-col gap-3">
        {PROVISIONING_STEPS.map(({ code, text }) => {
          const state = stepState(job, code);
          return (
            <li key={code} data-state={state} className="flex items-center gap-3 text-sm">
              <StepIcon state={state} />
              <span className={state === 'pending' ? 'text-slate-500' : 'text-ink'}>{text}</span>
              <span className="sr-only">({STATE_LABEL[state]})</span>
            </li>
          );
        })}
      </ol>
      {job?.status === 'FAILED' && (
        <div role="alert" className="rounded-lg border border-red-200 bg-red-50 px-3 py-2 text-sm text-red-700">
          Setup could not be completed. Please contact Nostrafin support with your organization code; an administrator
          can safely resume the setup.
        </div>
      )}
      {job?.status === 'SUCCEEDED' && (
        <Button className="w-full" onClick={() => navigate('/login')}>
          Continue to sign in
        </Button>
      )}
    </div>
    </SignInLayout>
  );
}
