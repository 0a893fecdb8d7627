import { useState } from 'react';
import { useForm } from 'react-hook-form';
import { zodResolver } from '@hookform/resolvers/zod';
import { Link, useLocation, useNavigate } from 'react-router';
import { toApiError } from '../api';
import { lastTenantCode, useAuth } from '../auth';
import { Button } from '../ui/Button';
import { Checkbox, Input } from '../ui/fields';
import { FormError } from './FormError';
import { returnPath } from './returnPath';
import { SignInLayout } from './SignInLayout';
import { signInSchema, type SignInInput, type SignInValues } from './signInSchema';

const LINK = 'font-medium text-brand-700 hover:text-brand-800 hover:underline';

export function SignInPage() {
  const { login } = useAuth();
  const navigate = useNavigate();
  const location = useLocation();
  const [failure, setFailure] = useState<string>();
  const form = useForm<SignInInput, unknown, SignInValues>({
    resolver: zodResolver(signInSchema),
    defaultValues: { tenantCode: lastTenantCode.get(), username: '', password: '', remember: true },
  });
  const { errors, isSubmitting } = form.formState;

  const submit = form.handleSubmit(async (values) => {
    setFailure(undefined);
    try {
      await login(values);
    } catch (error) {
      setFailure(toApiError(error).message);
      return;
    }
    navigate(returnPath(location.state), { replace: true });
  });

  return (
    <SignInLayout title="Sign in to Corvandel" subtitle="Use your organization code and account credentials.">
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
          label="Username or email"
          autoComplete="username"
          autoCapitalize="none"
          spellCheck={false}
          error={errors.username?.message}
          {...form.register('username')}
        />
        <Input
          label="Password"
          type="password"
          autoComplete="current-password"
          error={errors.password?.message}
          {...form.register('password')}
        />
        <div className="flex items-center justify-between gap-2">
          <Checkbox label="Keep me signed in" {...form.register('remember')} />
          <Link to="/forgot-password" className={`text-sm ${LINK}`}>
            Forgot password?
          </Link>
        </div>
        <Button type="submit" loading={isSubmitting} className="w-full">
          Sign in
        </Button>
      </form>
      <p className="mt-6 text-center text-sm text-slate-600">
        New distributor?{' '}
        <Link to="/register" className={LINK}>
          Create a Corvandel workspace
        </Link>
      </p>
    </SignInLayout>
  );
}
