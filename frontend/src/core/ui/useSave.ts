import { useMutation, useQueryClient, type QueryKey } from '@tanstack/react-query';
import type { FieldValues } from 'react-hook-form';
import type { ApiError } from '../api/apiError';
import { applyServerErrors, type FormWithErrors } from '../validate/serverErrors';
import { useToast } from './toast';

export interface SaveOptions<Input, Result, Values extends FieldValues> {
  /** Sends the write through the API client; its failures already arrive as `ApiError`. */
  save: (input: Input) => Promise<Result>;
  /** Keys whose queries show what the write changed. */
  invalidate: readonly QueryKey[];
  /** The success toast, in the past tense ("Supplier saved"). */
  savedText?: string | undefined;
  /** When given, the service's field messages go under its fields instead of into a toast. */
  form?: FormWithErrors<Values> | undefined;
  onSaved?: ((result: Result) => void) | undefined;
}

export interface SaveState<Input> {
  /** Resolves true once saved; false after a failure, which has been shown already. */
  run: (input: Input) => Promise<boolean>;
  saving: boolean;
}

/**
 * The one way a screen writes: on success the saved text as a toast, then every named key
 * refreshed; on failure the service's field messages under the form's fields, and anything else
 * as an error toast.
 */
export function useSave<Input, Result = unknown, Values extends FieldValues = FieldValues>({
  save,
  invalidate,
  savedText,
  form,
  onSaved,
}: SaveOptions<Input, Result, Values>): SaveState<Input> {
  const queryClient = useQueryClient();
  const toast = useToast();
  const mutation = useMutation<Result, ApiError, Input>({ mutationFn: save });

  const run = async (input: Input): Promise<boolean> => {
    let result: Result;
    try {
      result = await mutation.mutateAsync(input);
    } catch (failure) {
      const message = form === undefined ? failure : applyServerErrors(failure, form);
      if (message !== undefined) toast.error(message);
      return false;
    }
    if (savedText !== undefined) toast.success(savedText);
    // Not awaited: the write is done; a slow register reloading must not hold up the caller.
    for (const queryKey of invalidate) void queryClient.invalidateQueries({ queryKey });
    onSaved?.(result);
    return true;
  };

  return { run, saving: mutation.isPending };
}
