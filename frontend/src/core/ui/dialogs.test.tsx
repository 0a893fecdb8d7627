import { render, screen, waitFor } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { StrictMode } from 'react';
import { describe, expect, it, vi } from 'vitest';
import { ConfirmDialog } from './ConfirmDialog';
import { Input } from './fields';
import { FormDialog } from './FormDialog';
import { Modal } from './Modal';

describe('Modal', () => {
  it('renders nothing while closed', () => {
    render(
      <Modal open={false} onClose={() => undefined} title="Edit customer">
        Body
      </Modal>,
    );
    expect(screen.queryByRole('dialog')).not.toBeInTheDocument();
  });

  it('stays open through a development remount', async () => {
    const onClose = vi.fn();
    render(
      <StrictMode>
        <Modal open onClose={onClose} title="New manufacturer">
          Body
        </Modal>
      </StrictMode>,
    );
    await new Promise((resolve) => setTimeout(resolve, 20));
    expect(screen.getByRole('dialog', { name: 'New manufacturer' })).toHaveAttribute('open');
    expect(onClose).not.toHaveBeenCalled();
  });

  it('asks its owner to close on Escape instead of closing itself', async () => {
    const user = userEvent.setup();
    const onClose = vi.fn();
    render(
      <Modal open onClose={onClose} title="Edit customer" footer={<button type="button">Done</button>}>
        <input aria-label="Name" />
      </Modal>,
    );
    const dialog = screen.getByRole('dialog', { name: 'Edit customer' });
    expect(dialog).toHaveAttribute('open');

    await user.click(screen.getByLabelText('Name'));
    await user.keyboard('{Escape}');

    expect(onClose).toHaveBeenCalledTimes(1);
    expect(dialog).toHaveAttribute('open');
  });

  it('asks to close from the close button and when the browser closes it', async () => {
    const user = userEvent.setup();
    const onClose = vi.fn();
    render(
      <Modal open onClose={onClose} title="Edit customer">
        Body
      </Modal>,
    );
    await user.click(screen.getByRole('button', { name: 'Close' }));
    expect(onClose).toHaveBeenCalledTimes(1);

    (screen.getByRole('dialog') as HTMLDialogElement).close();
    await waitFor(() => expect(onClose).toHaveBeenCalledTimes(2));
  });

  it('does not report its own closing when the owner closes it', () => {
    const onClose = vi.fn();
    const { rerender } = render(
      <Modal open onClose={onClose} title="Edit customer">
        Body
      </Modal>,
    );
    rerender(
      <Modal open={false} onClose={onClose} title="Edit customer">
        Body
      </Modal>,
    );
    expect(screen.queryByRole('dialog')).not.toBeInTheDocument();
    expect(onClose).not.toHaveBeenCalled();
  });
});

describe('ConfirmDialog', () => {
  it('offers Cancel and the confirm label', async () => {
    const user = userEvent.setup();
    const onConfirm = vi.fn();
    const onCancel = vi.fn();
    render(
      <ConfirmDialog open title="Cancel invoice?" message="Stock will return." onConfirm={onConfirm} onCancel={onCancel} />,
    );
    await user.click(screen.getByRole('button', { name: 'Confirm' }));
    await user.click(screen.getByRole('button', { name: 'Cancel' }));
    expect(onConfirm).toHaveBeenCalledTimes(1);
    expect(onCancel).toHaveBeenCalledTimes(1);
  });

  it('cannot be cancelled while the action runs', async () => {
    const user = userEvent.setup();
    const onCancel = vi.fn();
    render(
      <ConfirmDialog
        open
        danger
        loading
        title="Delete?"
        message="This cannot be undone."
        confirmLabel="Delete"
        onConfirm={() => undefined}
        onCancel={onCancel}
      />,
    );
    expect(screen.getByRole('button', { name: 'Cancel' })).toBeDisabled();
    expect(screen.getByRole('button', { name: 'Delete' })).toBeDisabled();
    await user.keyboard('{Escape}');
    expect(onCancel).not.toHaveBeenCalled();
  });
});

describe('FormDialog', () => {
  it('submits from Save and from Enter in a field', async () => {
    const user = userEvent.setup();
    const onSubmit = vi.fn((event: { preventDefault: () => void }) => event.preventDefault());
    render(
      <FormDialog open title="New route" onClose={() => undefined} onSubmit={onSubmit}>
        <Input label="Name" required />
      </FormDialog>,
    );
    await user.click(screen.getByRole('button', { name: 'Save' }));
    await user.type(screen.getByLabelText(/Name/), 'North{Enter}');
    expect(onSubmit).toHaveBeenCalledTimes(2);
    expect(screen.getByRole('button', { name: 'Cancel' })).toBeEnabled();
  });

  it('disables Cancel while saving', () => {
    render(
      <FormDialog open saving title="New route" onClose={() => undefined} onSubmit={() => undefined}>
        <Input label="Name" />
      </FormDialog>,
    );
    expect(screen.getByRole('button', { name: 'Cancel' })).toBeDisabled();
    expect(screen.getByRole('button', { name: 'Save' })).toBeDisabled();
  });

  it('shows a read-only record with Close and no Save', () => {
    render(
      <FormDialog
        open
        readOnly
        title="Route"
        onClose={() => undefined}
        onSubmit={() => undefined}
        extraActions={<button type="button">Print</button>}
      >
        <Input label="Name" />
      </FormDialog>,
    );
    expect(screen.getByLabelText('Name')).toBeDisabled();
    expect(screen.queryByRole('button', { name: 'Save' })).not.toBeInTheDocument();
    const footerButtons = screen.getAllByRole('button').map((button) => button.textContent);
    expect(footerButtons.slice(-2)).toEqual(['Print', 'Close']);
  });
});
