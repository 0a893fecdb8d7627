import { useState } from 'react';
import { useForm } from 'react-hook-form';
import { zodResolver } from '@hookform/resolvers/zod';
import { Link, useSearchParams } from 'react-router';
import { api, toApiError } from '../api';
import { Button, Input } from '../ui';
import { FormError } from './FormError';
import { SignInLayout } from './SignInLayout';
import { resetPasswordSchema, type ResetPasswordInput, type ResetPasswordValues } from './schemas';

const LINK = 'font-medium text-brand-700 hover:text-brand-800 hover:underline';

export function ResetPasswordPage() {
  const [searchParams] = useSearchParams();
  const [done, setDone] = useState(false);
  const [failure, setFailure] = useState<string>();
  const form = useForm<ResetPasswordInput, unknown, ResetPasswordValues>({
    resolver: zodResolver(resetPasswordSchema),
    // A link in the e-mail may carry the code.
    defaultValues: { token: searchParams.get('token') ?? '', newPassword: '', confirm: '' },
  });
  const { errors, isSubmitting } = form.formState;

  const submit = form.handleSubmit(async ({ token, newPassword }) => {
    setFailure(undefined);
    try {
      await api.post('/auth/reset-password', { token, newPassword });
      setDone(true);
    } catch (error) {
      setFailure(toApiError(error).message);
    }
  });

  return (
    <SignInLayout title="Choose a new password">
      {done ? (
        <div className="flex flex-col gap-4 text-sm">
          <p role="status">Your password has been changed and all existing sessions were signed out.</p>
          <Link to="/login" className={LINK}>
            Sign in
          </Link>
        </div>
      ) : (
        <form noValidate onSubmit={submit} className="flex flex-col gap-4">
          <FormError message={failure} />
          <Input
            label="Reset code"
            autoComplete="one-time-code"
            spellCheck={false}
            error={errors.token?.message}
            {...form.register('token')}
          />
          <Input
            label="New password"
            type="password"
            autoComplete="new-password"
            error={errors.newPassword?.message}
            {...form.register('newPassword')}
          />
          <Input
            label="Confirm password"
            type="password"
            autoComplete="new-password"
            error={errors.confirm?.message}
            {...form.register('confirm')}
          />
          <Button type="submit" loading={isSubmitting} className="w-full">
            Reset password
          </Button>
        </form>
      )}
    </SignInLayout>
  );
}
