import { act, renderHook } from '@testing-library/react';
import { useForm } from 'react-hook-form';
import { describe, expect, it } from 'vitest';
import { ApiError } from '../api/apiError';
import { applyServerErrors } from './serverErrors';

function renderForm() {
  return renderHook(() => useForm<{ gstin: string; name: string }>({ defaultValues: { gstin: '', name: '' } }));
}

describe('applyServerErrors', () => {
  it('puts each field message under its field and leaves nothing to show', () => {
    const { result } = renderForm();
    const failure = new ApiError('Validation failed', {
      status: 422,
      fieldErrors: { gstin: 'GSTIN already used', name: 'Name is required' },
    });

    let shown: string | undefined = 'unset';
    act(() => {
      shown = applyServerErrors(failure, result.current);
    });

    expect(shown).toBeUndefined();
    expect(result.current.getFieldState('gstin').error?.message).toBe('GSTIN already used');
    expect(result.current.getFieldState('name').error?.message).toBe('Name is required');
  });

  it.each([
    ['an error without field messages', new ApiError('Stock is locked', { status: 409 }), 'Stock is locked'],
    ['a failure that is not an ApiError', new TypeError('boom'), 'TypeError: boom'],
  ])('gives back the message of %s', (_name, failure, message) => {
    const { result } = renderForm();
    expect(applyServerErrors(failure, result.current)).toBe(message);
    expect(result.current.formState.errors).toEqual({});
  });
});
