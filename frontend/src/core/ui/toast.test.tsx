import { act, fireEvent, render, renderHook, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { ApiError } from '../api/apiError';
import { ToastProvider, useToast, type ToastApi } from './toast';

function renderToasts(): ToastApi {
  let toasts: ToastApi | undefined;
  function Grab() {
    toasts = useToast();
    return null;
  }
  render(
    <ToastProvider>
      <Grab />
    </ToastProvider>,
  );
  if (!toasts) throw new Error('no toast api');
  return toasts;
}

describe('toasts', () => {
  beforeEach(() => {
    vi.useFakeTimers();
  });
  afterEach(() => {
    vi.useRealTimers();
  });

  it.each([
    ['success', 'Draft saved', 'status', 3_500],
    ['error', 'Stock is locked', 'alert', 7_000],
  ] as const)('a %s toast stays for its time, then goes', (kind, text, role, lifetime) => {
    const toasts = renderToasts();
    act(() => toasts[kind](text));

    expect(screen.getByRole(role)).toHaveTextContent(text);
    act(() => vi.advanceTimersByTime(lifetime - 1));
    expect(screen.getByText(text)).toBeInTheDocument();
    act(() => vi.advanceTimersByTime(1));
    expect(screen.queryByText(text)).not.toBeInTheDocument();
  });

  it('stacks toasts in the order shown and removes each on its own', () => {
    const toasts = renderToasts();
    act(() => {
      toasts.error('First failure');
      toasts.success('Customer saved');
    });
    const shown = document.querySelectorAll('[role="alert"], [role="status"]');
    expect(Array.from(shown, (toast) => toast.textContent)).toEqual([
      'First failure',
      'Customer saved',
    ]);
    act(() => vi.advanceTimersByTime(3_500));
    expect(screen.queryByText('Customer saved')).not.toBeInTheDocument();
    expect(screen.getByText('First failure')).toBeInTheDocument();
  });

  it('is removed at once by Dismiss', () => {
    const toasts = renderToasts();
    act(() => toasts.success('Draft saved'));
    fireEvent.click(screen.getByRole('button', { name: 'Dismiss' }));
    expect(screen.queryByText('Draft saved')).not.toBeInTheDocument();
  });

  it.each([
    ['an ApiError', new ApiError('Credit limit exceeded', { status: 422 }), 'Credit limit exceeded'],
    ['any other failure', new Error('boom'), 'Error: boom'],
  ])('shows the message of %s', (_name, failure, text) => {
    const toasts = renderToasts();
    act(() => toasts.error(failure));
    expect(screen.getByRole('alert')).toHaveTextContent(text);
  });

  it('fails outside its provider', () => {
    vi.spyOn(console, 'error').mockImplementation(() => undefined);
    expect(() => renderHook(() => useToast())).toThrow('useToast outside ToastProvider');
  });
});
