import { useState, type FormEvent } from 'react';
import { Button, Input, Modal, useApiMutation } from '../../../core/ui';
import { isPassword, MESSAGES } from '../../../core/validate';
import type { User } from './types';

export function resetDoneText(username: string): string {
  return `Password reset; ${username} has been signed out everywhere`;
}

export interface ResetPasswordDialogProps {
  user: User;
  onClose: () => void;
}

/** Sets a new password for another user; the service ends every session they had. */
export function ResetPasswordDialog({ user, onClose }: ResetPasswordDialogProps) {
  const [password, setPassword] = useState('');
  const reset = useApiMutation([], resetDoneText(user.username));
  const acceptable = isPassword(password);
  const formId = `reset-password-${user.id}`;

  const submit = (event: FormEvent<HTMLFormElement>) => {
    event.preventDefault();
    if (!acceptable || reset.isPending) return;
    reset.mutate(
      { url: `/users/${user.id}/reset-password`, data: { newPassword: password } },
      { onSuccess: onClose },
    );
  };

  return (
    <Modal
      open
      title={`Reset password for ${user.username}`}
      onClose={() => {
        if (!reset.isPending) onClose();
      }}
      footer={
        <>
          <Button variant="secondary" disabled={reset.isPending} onClick={onClose}>
            Cancel
          </Button>
          <Button type="submit" form={formId} disabled={!acceptable} loading={reset.isPending}>
            Reset password
          </Button>
        </>
      }
    >
      <form id={formId} noValidate onSubmit={submit}>
        <Input
          label="New password"
          type="password"
          autoComplete="new-password"
          value={password}
          onChange={(event) => setPassword(event.target.value)}
          error={password !== '' && !acceptable ? MESSAGES.password : undefined}
        />
      </form>
    </Modal>
  );
}
