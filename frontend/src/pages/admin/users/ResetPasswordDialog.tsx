import { useState, type FormEvent } from 'react';
import { Button, Input, Modal, useSave } from '../../../core/ui';
import { isPassword, MESSAGES } from '../../../core/validate';
import { resetUserPassword } from './api';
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
  const reset = useSave({
    save: (newPassword: string) => resetUserPassword(user.id, newPassword),
    invalidate: [],
    savedText: resetDoneText(user.username),
    onSaved: onClose,
  });
  const acceptable = isPassword(password);
  const formId = `reset-password-${user.id}`;

  const submit = (event: FormEvent<HTMLFormElement>) => {
    event.preventDefault();
    if (!acceptable || reset.saving) return;
    void reset.run(password);
  };

  return (
    <Modal
      open
      title={`Reset password for ${user.username}`}
      onClose={() => {
        if (!reset.saving) onClose();
      }}
      footer={
        <>
          <Button variant="secondary" disabled={reset.saving} onClick={onClose}>
            Cancel
          </Button>
          <Button type="submit" form={formId} disabled={!acceptable} loading={reset.saving}>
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
