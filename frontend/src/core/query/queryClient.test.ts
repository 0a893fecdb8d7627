import { describe, expect, it } from 'vitest';
import { ApiError } from '../api/apiError';
import { createQueryClient, shouldRetryRead } from './queryClient';

describe('read retries', () => {
  it.each([
    ['403 on the first failure', 0, new ApiError('No access', { status: 403 }), false],
    ['404 on the first failure', 0, new ApiError('Not found', { status: 404 }), false],
    ['500 after one failure', 1, new ApiError('Oops', { status: 500 }), true],
    ['network after one failure', 1, new ApiError('Offline', { status: 0, code: 'NETWORK' }), true],
    ['500 after two failures', 2, new ApiError('Oops', { status: 500 }), false],
    ['a plain error after one failure', 1, new Error('boom'), true],
  ])('%s: retry %s', (_name, failures, error, expected) => {
    expect(shouldRetryRead(failures, error)).toBe(expected);
  });

  it('makes at most three attempts, and one for a 404', async () => {
    const client = createQueryClient();
    client.setDefaultOptions({
      queries: { ...client.getDefaultOptions().queries, retryDelay: 0 },
    });

    let serverErrorCalls = 0;
    await client
      .fetchQuery({
        queryKey: ['failing'],
        queryFn: () => {
          serverErrorCalls += 1;
          return Promise.reject(new ApiError('Oops', { status: 500 }));
        },
      })
      .catch(() => undefined);
    expect(serverErrorCalls).toBe(3);

    let missingCalls = 0;
    await client
      .fetchQuery({
        queryKey: ['missing'],
        queryFn: () => {
          missingCalls += 1;
          return Promise.reject(new ApiError('Not found', { status: 404 }));
        },
      })
      .catch(() => undefined);
    expect(missingCalls).toBe(1);
  });

  it('keeps data fresh for 15 seconds', () => {
    expect(createQueryClient().getDefaultOptions().queries?.staleTime).toBe(15_000);
  });
});
