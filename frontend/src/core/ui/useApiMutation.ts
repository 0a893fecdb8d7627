import { useMutation, useQueryClient, type QueryKey, type UseMutationResult } from '@tanstack/react-query';
import type { ApiError } from '../api/apiError';
import { api } from '../api/client';
import { useToast } from './toast';

export type WriteMethod = 'POST' | 'PUT' | 'PATCH' | 'DELETE';

export interface WriteRequest {
  method?: WriteMethod | undefined;
  url: string;
  data?: unknown;
  headers?: Record<string, string> | undefined;
}

/**
 * A write through the API client. On success: the success toast (if given) and every listed
 * cache key refreshed, so registers and summaries that show the record reload. On failure: the
 * error's message as an error toast; the returned promise of `mutateAsync` still rejects with
 * the `ApiError` for callers that put field messages under a form.
 */
export function useApiMutation<Result = unknown>(
  invalidate: readonly QueryKey[],
  successMessage?: string,
): UseMutationResult<Result, ApiError, WriteRequest> {
  const queryClient = useQueryClient();
  const toast = useToast();
  return useMutation<Result, ApiError, WriteRequest>({
    mutationFn: async ({ method = 'POST', url, data, headers }) => {
      const response = await api.request<Result>({ method, url, data, ...(headers !== undefined && { headers }) });
      return response.data;
    },
    onSuccess: () => {
      if (successMessage !== undefined) toast.success(successMessage);
      // Not awaited: the write is done; a slow register reloading must not hold up the caller.
      for (const queryKey of invalidate) void queryClient.invalidateQueries({ queryKey });
    },
    onError: (error) => toast.error(error),
  });
}
