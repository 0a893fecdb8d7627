import { useState } from 'react';
import { useForm } from 'react-hook-form';
import { zodResolver } from '@hookform/resolvers/zod';
import { Link } from 'react-router';
import { api, toApiError } from '../api';
import { lastTenantCode } from '../auth';
import { Button, Input } from '../ui';
import { FormError } from './FormError';
import { SignInLayout } from './SignInLayout';
import { forgotPasswordSchema, type ForgotPasswordInput, type ForgotPasswordValues } from './schemas';

const LINK = 'font-medium text-brand-700 hover:text-brand-800 hover:underline';

export function ForgotPasswordPage() {
  const [sent, setSent] = useState(false);
  const [failure, setFailure] = useState<string>();
  const form = useForm<ForgotPasswordInput, unknown, ForgotPasswordValues>({
    resolver: zodResolver(forgotPasswordSchema),
    defaultValues: { tenantCode: lastTenantCode.get(), email: '' },
  });
  const { errors, isSubmitting } = form.formState;

  const submit = form.handleSubmit(async (values) => {
    setFailure(undefined);
    try {
      await api.post('/auth/forgot-password', values);
      // The answer is the same whether or not an account matched; nothing is learnt from it.
      setSent(true);
    } catch (error) {
      setFailure(toApiError(error).message);
    }
  });

  return (
    <SignInLayout title="Reset your password" subtitle="We will email you a reset code valid for 30 minutes.">
      {sent ? (
        <div className="flex flex-col gap-4 text-sm">
          <p role="status">If an active account matches those details, a reset code has been sent to its email address.</p>
          <Link to="/reset-password" className={LINK}>
            I have a reset code →
          </Link>
        </div>
      ) : (
        <form noValidate onSubmit={submit} className="flex flex-col gap-4">
          <FormError message={failure} />
          <Input
            label="Organization code"
            placeholder="e.g. acme-pharma"
            autoComplete="organization"
            autoCapitalize="none"
            spellCheck={false}
            error={errors.tenantCode?.message}
            {...form.register('tenantCode')}
          />
          <Input
            label="Account email"
            type="email"
            autoComplete="email"
            error={errors.email?.message}
            {...form.register('email')}
          />
          <Button type="submit" loading={isSubmitting} className="w-full">
            Send reset code
          </Button>
        </form>
      )}
      <p className="mt-6 text-center text-sm">
        <Link to="/login" className={LINK}>
          Back to sign in
        </Link>
      </p>
    </SignInLayout>
  );
}
