import { act, fireEvent, render, renderHook, screen, within } from '@testing-library/react';
import { useState } from 'react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { ApiError } from '../api/apiError';
import { Modal } from './Modal';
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

describe('toasts while a dialog is open', () => {
  it('show inside the dialog, and below the page again once it closes', () => {
    function Page() {
      const toast = useToast();
      const [open, setOpen] = useState(true);
      return (
        <>
          <Modal open={open} title="Receive payment" onClose={() => setOpen(false)}>
            <button type="button" onClick={() => toast.error('Cheque receipts need a reference')}>
              Fail
            </button>
          </Modal>
          {!open && <p>closed</p>}
        </>
      );
    }
    render(
      <ToastProvider>
        <Page />
      </ToastProvider>,
    );
    fireEvent.click(screen.getByRole('button', { name: 'Fail' }));
    const dialog = screen.getByRole('dialog', { name: 'Receive payment' });
    expect(within(dialog).getByRole('alert')).toHaveTextContent('Cheque receipts need a reference');
    fireEvent.click(within(dialog).getByRole('button', { name: 'Close' }));
    expect(screen.getByText('closed')).toBeInTheDocument();
    expect(screen.getByRole('alert')).toHaveTextContent('Cheque receipts need a reference');
  });
});
