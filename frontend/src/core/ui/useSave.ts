import { useMutation, useQueryClient, type QueryKey } from '@tanstack/react-query';
import { useState } from 'react';
import type { FieldValues } from 'react-hook-form';
import { toApiError, type ApiError } from '../api/apiError';
import { applyServerErrors, type FormWithErrors } from '../validate/serverErrors';
import { useToast } from './toast';

export interface SaveOptions<Input, Result, Values extends FieldValues> {
  /** Sends the write through the API client; its failures already arrive as `ApiError`. */
  save: (input: Input) => Promise<Result>;
  /** Keys whose queries show what the write changed. */
  invalidate: readonly QueryKey[];
  /** The success toast, in the past tense ("Supplier saved"); may name what the answer holds. */
  savedText?: string | ((result: Result) => string) | undefined;
  /** When given, the service's field messages go under its fields instead of into a toast. */
  form?: FormWithErrors<Values> | undefined;
  /**
   * `dialog`: a failure stays in `failure` for the dialog to show above its fields (field messages
   * still go under their fields), so the user reads it while correcting the input. Default: a toast.
   */
  failureIn?: 'toast' | 'dialog' | undefined;
  /** Takes over showing a failure (e.g. to put field messages beside fields outside a form). */
  onFailure?: ((error: ApiError) => void) | undefined;
  onSaved?: ((result: Result) => void) | undefined;
}

/** What a save that went through answered. */
export interface Saved<Result> {
  result: Result;
}

export interface SaveState<Input, Result = unknown> {
  /** Resolves with the answer once saved; null after a failure, which has been shown already. */
  run: (input: Input) => Promise<Saved<Result> | null>;
  saving: boolean;
  /** With `failureIn: 'dialog'`: the last attempt's failure until the next attempt starts. */
  failure: string | null;
}

/**
 * The one way a screen writes: on success the saved text as a toast, then every named key
 * refreshed; on failure the service's field messages under the form's fields, and anything else
 * as an error toast (or in the dialog).
 */
export function useSave<Input, Result = unknown, Values extends FieldValues = FieldValues>({
  save,
  invalidate,
  savedText,
  form,
  failureIn = 'toast',
  onFailure,
  onSaved,
}: SaveOptions<Input, Result, Values>): SaveState<Input, Result> {
  const queryClient = useQueryClient();
  const toast = useToast();
  const mutation = useMutation<Result, ApiError, Input>({ mutationFn: save });
  const [failure, setFailure] = useState<string | null>(null);

  const showFailure = (caught: unknown) => {
    if (onFailure !== undefined) {
      onFailure(toApiError(caught));
      return;
    }
    if (failureIn === 'dialog') {
      if (form !== undefined) applyServerErrors(caught, form);
      setFailure(toApiError(caught).message);
      return;
    }
    const message = form === undefined ? caught : applyServerErrors(caught, form);
    if (message !== undefined) toast.error(message);
  };

  const run = async (input: Input): Promise<Saved<Result> | null> => {
    setFailure(null);
    let result: Result;
    try {
      result = await mutation.mutateAsync(input);
    } catch (caught) {
      showFailure(caught);
      return null;
    }
    const text = typeof savedText === 'function' ? savedText(result) : savedText;
    if (text !== undefined) toast.success(text);
    // Not awaited: the write is done; a slow register reloading must not hold up the caller.
    for (const queryKey of invalidate) void queryClient.invalidateQueries({ queryKey });
    onSaved?.(result);
    return { result };
  };

  return { run, saving: mutation.isPending, failure };
}
