import type { FieldValues, Path, UseFormSetError } from 'react-hook-form';
import { toApiError } from '../api/apiError';

/** The part of a react-hook-form form that server errors are written into. */
export interface FormWithErrors<Values extends FieldValues> {
  setError: UseFormSetError<Values>;
}

/**
 * Puts the service's per-field messages under the fields they name. Returns the error's message
 * for the caller to show only when there was no field message to put anywhere.
 */
export function applyServerErrors<Values extends FieldValues>(
  failure: unknown,
  form: FormWithErrors<Values>,
): string | undefined {
  const error = toApiError(failure);
  const entries = Object.entries(error.fieldErrors);
  entries.forEach(([field, message], index) => {
    form.setError(field as Path<Values>, { type: 'server', message }, { shouldFocus: index === 0 });
  });
  return entries.length > 0 ? undefined : error.message;
}
