import { useEffect, useState } from 'react';
import { api } from '../api';

export interface ProvisioningJob {
  /** `SUCCEEDED` and `FAILED` end the job; any other value means it is still running. */
  status: string;
  currentStep?: string | null;
  completedSteps?: string[] | null;
}

export const PROVISIONING_STEPS = [
  { code: 'CREATE_ROLE', text: 'Creating secure database credentials' },
  { code: 'CREATE_DATABASE', text: 'Creating your dedicated database' },
  { code: 'MIGRATE', text: 'Applying the Corvandel schema' },
  { code: 'INITIALIZE', text: 'Setting up company, branch and administrator' },
  { code: 'HEALTH_CHECK', text: 'Verifying the workspace' },
] as const;

export const POLL_INTERVAL_MS = 1000;
export const RETRY_INTERVAL_MS = 3000;

export type StepState = 'done' | 'failed' | 'running' | 'pending';

export function isFinished(job: ProvisioningJob | undefined): boolean {
  return job?.status === 'SUCCEEDED' || job?.status === 'FAILED';
}

/** How one step row shows, by the first test that holds. */
export function stepState(job: ProvisioningJob | undefined, step: string): StepState {
  if (!job) return 'pending';
  if (job.completedSteps?.includes(step)) return 'done';
  if (job.currentStep === step) return job.status === 'FAILED' ? 'failed' : 'running';
  return 'pending';
}

/**
 * Polls the job until it ends: again a second after each answer, three seconds after a failed
 * request (failures are not shown). Stops when the caller unmounts.
 */
export function useProvisioningJob(jobId: string): ProvisioningJob | undefined {
  const [answer, setAnswer] = useState<{ jobId: string; job: ProvisioningJob }>();

  useEffect(() => {
    let stopped = false;
    let timer: ReturnType<typeof setTimeout> | undefined;
    const controller = new AbortController();

    const ask = async () => {
      let next = RETRY_INTERVAL_MS;
      try {
        const { data } = await api.get<ProvisioningJob>(`/public/tenants/provisioning/${encodeURIComponent(jobId)}`, {
          signal: controller.signal,
        });
        if (stopped) return;
        setAnswer({ jobId, job: data });
        if (isFinished(data)) return;
        next = POLL_INTERVAL_MS;
      } catch {
        if (stopped) return;
      }
      timer = setTimeout(() => void ask(), next);
    };

    void ask();
    return () => {
      stopped = true;
      controller.abort();
      if (timer !== undefined) clearTimeout(timer);
    };
  }, [jobId]);

  return answer?.jobId === jobId ? answer.job : undefined;
}
