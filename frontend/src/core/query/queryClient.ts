import { QueryClient } from '@tanstack/react-query';
import { ApiError } from '../api/apiError';

/** Two retries after the first attempt: three in all. */
export const MAX_READ_RETRIES = 2;
export const DEFAULT_FRESH_MS = 15_000;

/**
 * A refused read (no permission, no such record) gives the same answer however often it is
 * asked, so it is not retried.
 */
export function shouldRetryRead(failureCount: number, error: unknown): boolean {
  if (error instanceof ApiError && (error.status === 403 || error.status === 404)) return false;
  return failureCount < MAX_READ_RETRIES;
}

export function createQueryClient(): QueryClient {
  return new QueryClient({
    defaultOptions: {
      queries: {
        retry: shouldRetryRead,
        staleTime: DEFAULT_FRESH_MS,
      },
    },
  });
}
