import { zodResolver } from '@hookform/resolvers/zod';
import type { QueryKey } from '@tanstack/react-query';
import type { FormEvent } from 'react';
import { useForm, type DefaultValues, type FieldErrors, type FieldValues, type UseFormReturn } from 'react-hook-form';
import type { z } from 'zod';
// Every form checked here speaks the client's own texts for rules without a message.
import '../validate/genericMessages';
import { useSave } from './useSave';

export interface FormDialogOptions<Schema extends z.ZodType<FieldValues, FieldValues>, Result = unknown> {
  schema: Schema;
  /** The form's starting values: the record's, or blanks for a new one. */
  defaults: z.input<Schema>;
  /** Sends the checked values (the request body is built inside). */
  save: (values: z.output<Schema>) => Promise<Result>;
  invalidate: readonly QueryKey[];
  savedText: string | ((result: Result) => string);
  /** Where a failure that names no field is shown: a toast, or `failure` for the dialog. */
  failureIn?: 'toast' | 'dialog' | undefined;
  /** Called after a successful save; dialogs close here. */
  onSaved: (result: Result) => void;
}

export interface FormDialogState<Schema extends z.ZodType<FieldValues, FieldValues>> {
  form: UseFormReturn<z.input<Schema>, unknown, z.output<Schema>>;
  errors: FieldErrors<z.input<Schema>>;
  /** For `FormDialog`'s `onSubmit`. */
  onSubmit: (event: FormEvent<HTMLFormElement>) => void;
  saving: boolean;
  /** With `failureIn: 'dialog'`: the last attempt's failure. */
  failure: string | null;
}

/**
 * The skeleton of a record dialog: schema-checked form, save through `useSave` (field messages
 * under the fields, other failures as a toast), the keys refreshed and the dialog closed.
 */
export function useFormDialog<Schema extends z.ZodType<FieldValues, FieldValues>, Result = unknown>({
  schema,
  defaults,
  save,
  invalidate,
  savedText,
  failureIn,
  onSaved,
}: FormDialogOptions<Schema, Result>): FormDialogState<Schema> {
  const form = useForm<z.input<Schema>, unknown, z.output<Schema>>({
    resolver: zodResolver(schema),
    defaultValues: defaults as DefaultValues<z.input<Schema>>,
  });
  const saver = useSave<z.output<Schema>, Result, z.input<Schema>>({ save, invalidate, savedText, form, failureIn, onSaved });
  const submit = form.handleSubmit(async (values) => {
    await saver.run(values);
  });
  return {
    form,
    errors: form.formState.errors,
    onSubmit: (event) => void submit(event),
    saving: saver.saving,
    failure: saver.failure,
  };
}
