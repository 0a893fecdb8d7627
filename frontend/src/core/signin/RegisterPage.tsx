import { useState, type ReactNode } from 'react';
import { useForm } from 'react-hook-form';
import { zodResolver } from '@hookform/resolvers/zod';
import { Link } from 'react-router';
import { api } from '../api';
import { lastTenantCode } from '../auth';
import { Button, Input, Select } from '../ui';
import { applyServerErrors, STATES, stateLabel } from '../validate';
import { FormError } from './FormError';
import { LegalLinks } from './LegalLinks';
import { ProvisioningProgress } from './ProvisioningProgress';
import { SignInLayout } from './SignInLayout';
import {
  EMPTY_REGISTRATION,
  registrationRequest,
  registrationSchema,
  type RegistrationInput,
  type RegistrationValues,
} from './schemas';

const LINK = 'font-medium text-brand-700 hover:text-brand-800 hover:underline';

interface RegistrationAnswer {
  jobId: string;
  tenantCode: string;
}

function Group({ title, children }: { title: string; children: ReactNode }) {
  return (
    <fieldset className="grid grid-cols-1 gap-4 sm:grid-cols-2">
      <legend className="mb-3 text-xs font-semibold tracking-wide text-slate-500 uppercase">{title}</legend>
      {children}
    </fieldset>
  );
}

export function RegisterPage() {
  const [started, setStarted] = useState<RegistrationAnswer>();
  const [failure, setFailure] = useState<string>();
  const form = useForm<RegistrationInput, unknown, RegistrationValues>({
    resolver: zodResolver(registrationSchema),
    defaultValues: EMPTY_REGISTRATION,
  });
  const { errors, isSubmitting } = form.formState;

  const submit = form.handleSubmit(async (values) => {
    setFailure(undefined);
    try {
      const { data } = await api.post<RegistrationAnswer>('/public/tenants/register', registrationRequest(values));
      lastTenantCode.set(data.tenantCode);
      setStarted(data);
    } catch (error) {
      setFailure(applyServerErrors(error, form));
    }
  });

  // No way back to the form: the workspace is already being created.
  if (started) return <ProvisioningProgress jobId={started.jobId} tenantCode={started.tenantCode} />;

  const field = (name: keyof RegistrationInput) => ({ error: errors[name]?.message, ...form.register(name) });

  return (
    <SignInLayout
      wide
      title="Create your Corvandel workspace"
      subtitle="Each distributor gets a dedicated, isolated database."
    >
      <form noValidate onSubmit={submit} className="flex flex-col gap-6">
        <FormError message={failure} />
        <Group title="Business">
          <Input label="Registered business name" required className="sm:col-span-2" autoComplete="organization" {...field('legalName')} />
          <Input label="Trade name" {...field('tradeName')} />
          <Input label="GSTIN" placeholder="29ABCDE1234F1Z5" autoCapitalize="characters" spellCheck={false} {...field('gstin')} />
          <Select label="State" required {...field('stateCode')}>
            <option value="">Select state</option>
            {STATES.map((state) => (
              <option key={state.code} value={state.code}>
                {stateLabel(state)}
              </option>
            ))}
          </Select>
          <Input label="City" autoComplete="address-level2" {...field('city')} />
          <Input label="Phone" required type="tel" autoComplete="tel" {...field('phone')} />
          <Input
            label="Organization code"
            required
            hint="Used to sign in, e.g. acme-pharma"
            autoCapitalize="none"
            spellCheck={false}
            {...field('tenantCode')}
          />
        </Group>
        <Group title="Owner account">
          <Input label="Full name" required autoComplete="name" {...field('adminFullName')} />
          <Input label="Email" required type="email" autoComplete="email" {...field('adminEmail')} />
          <Input label="Username" required autoComplete="username" autoCapitalize="none" spellCheck={false} {...field('adminUsername')} />
          <div aria-hidden="true" className="hidden sm:block" />
          <Input label="Password" required type="password" autoComplete="new-password" {...field('adminPassword')} />
          <Input label="Confirm password" required type="password" autoComplete="new-password" {...field('confirm')} />
        </Group>
        <LegalLinks />
        <Button type="submit" loading={isSubmitting} className="w-full">
          Create workspace
        </Button>
      </form>
      <p className="mt-6 text-center text-sm text-slate-600">
        Already registered?{' '}
        <Link to="/login" className={LINK}>
          Sign in
        </Link>
      </p>
    </SignInLayout>
  );
}
