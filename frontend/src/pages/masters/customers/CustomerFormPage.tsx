import { useQueryClient } from '@tanstack/react-query';
import { useEffect, useId } from 'react';
import { useNavigate, useParams } from 'react-router';
import { useAuth } from '../../../core/auth';
import {
  Button,
  Card,
  Checkbox,
  ErrorState,
  Input,
  LoadingState,
  PageHeader,
  Select,
  StatusBadge,
  TextArea,
  useFormDialog,
  useLookups,
  type Lookups,
} from '../../../core/ui';
import { STATES, stateLabel } from '../../../core/validate';
import { AddressesSection } from './AddressesSection';
import { customerKeys, saveCustomer, useCustomer } from './api';
import {
  CUSTOMER_STATUSES,
  customerBody,
  customerSchema,
  customerValues,
  newCustomerValues,
} from './customerForm';
import { SpecialPricesSection } from './SpecialPricesSection';
import type { CustomerDetail } from './types';

export const CUSTOMER_SAVED_TEXT = 'Customer saved';
export const customerCreatedText = (code: string) => `Customer ${code} created`;

/** Creates a customer (no id in the route) or shows and edits one. */
export function CustomerFormPage() {
  const { id } = useParams();
  const lookups = useLookups();
  const customer = useCustomer(id);

  const failure = lookups.error ?? (id !== undefined ? customer.error : null);
  if (failure) {
    return (
      <ErrorState
        error={failure}
        onRetry={() => {
          if (lookups.error) void lookups.refetch();
          if (id !== undefined && customer.error) void customer.refetch();
        }}
      />
    );
  }
  if (lookups.data === undefined || (id !== undefined && customer.data === undefined)) return <LoadingState />;
  return <CustomerForm key={id ?? 'new'} lookups={lookups.data} detail={id === undefined ? null : (customer.data ?? null)} />;
}

interface CustomerFormProps {
  lookups: Lookups;
  /** null: a new customer. */
  detail: CustomerDetail | null;
}

function CustomerForm({ lookups, detail }: CustomerFormProps) {
  const formId = useId();
  const { can } = useAuth();
  const manage = can('CUSTOMER_MANAGE');
  const navigate = useNavigate();
  const queryClient = useQueryClient();
  const current = detail?.customer ?? null;
  const { form, errors, onSubmit, saving } = useFormDialog({
    schema: customerSchema,
    defaults: detail === null ? newCustomerValues() : customerValues(detail),
    save: (values) => saveCustomer(current, customerBody(values, current)),
    invalidate: [customerKeys.all],
    savedText: (saved) => (current === null ? customerCreatedText(saved.customer.code) : CUSTOMER_SAVED_TEXT),
    onSaved: (saved) => {
      queryClient.setQueryData(customerKeys.detail(saved.customer.id), saved);
      if (current === null) void navigate(`/customers/${saved.customer.id}`, { replace: true });
    },
  });

  // The form follows the cached copy: a save's answer or a reload that brings a change.
  useEffect(() => {
    if (detail !== null) form.reset(customerValues(detail));
  }, [detail, form]);

  return (
    <>
      <PageHeader
        title={current === null ? 'New customer' : `${current.name} (${current.code})`}
        description={current === null ? undefined : <StatusBadge status={current.status} />}
        actions={
          <>
            <Button variant="secondary" onClick={() => void navigate('/customers')}>
              Back
            </Button>
            {manage && (
              <Button type="submit" form={formId} loading={saving}>
                Save
              </Button>
            )}
          </>
        }
      />
      <form id={formId} noValidate onSubmit={onSubmit}>
        <fieldset disabled={!manage} className="flex min-w-0 flex-col gap-4">
          <Card title="Customer" bodyClassName="grid grid-cols-1 gap-4 p-4 sm:grid-cols-2">
            <Input label="Name" required className="sm:col-span-2" error={errors.name?.message} {...form.register('name')} />
            <Input
              label="Code"
              hint={current === null ? 'Leave blank to auto-number' : undefined}
              error={errors.code?.message}
              {...form.register('code')}
            />
            <Select label="Type" required error={errors.customerType?.message} {...form.register('customerType')}>
              {lookups.customerTypes.map((type) => (
                <option key={type.code} value={type.code}>
                  {type.name}
                </option>
              ))}
            </Select>
            <Input label="Contact person" error={errors.contactPerson?.message} {...form.register('contactPerson')} />
            <Input label="Phone" type="tel" error={errors.phone?.message} {...form.register('phone')} />
            <Checkbox
              className="self-end pb-2"
              label="Agreed to receive invoices on WhatsApp"
              {...form.register('whatsappOptIn')}
            />
            <Input label="Email" type="email" error={errors.email?.message} {...form.register('email')} />
            <Select label="Status" error={errors.status?.message} {...form.register('status')}>
              {CUSTOMER_STATUSES.map((status) => (
                <option key={status.value} value={status.value}>
                  {status.label}
                </option>
              ))}
            </Select>
            <TextArea label="Notes" className="sm:col-span-2" error={errors.notes?.message} {...form.register('notes')} />
          </Card>
          <Card title="Tax & licences" bodyClassName="grid grid-cols-1 gap-4 p-4 sm:grid-cols-2">
            <Select label="State (place of supply)" required error={errors.stateCode?.message} {...form.register('stateCode')}>
              <option value="">Select…</option>
              {STATES.map((state) => (
                <option key={state.code} value={state.code}>
                  {stateLabel(state)}
                </option>
              ))}
            </Select>
            <Input label="GSTIN" hint="Blank for unregistered (B2C)" error={errors.gstin?.message} {...form.register('gstin')} />
            <Input label="PAN" error={errors.pan?.message} {...form.register('pan')} />
            <Input label="Drug licence no. (20B)" error={errors.drugLicenceNo?.message} {...form.register('drugLicenceNo')} />
            <Input label="Drug licence no. (21B)" error={errors.drugLicenceNo2?.message} {...form.register('drugLicenceNo2')} />
            <Input
              label="Licence valid to"
              type="date"
              error={errors.drugLicenceValidTo?.message}
              {...form.register('drugLicenceValidTo')}
            />
          </Card>
          <Card title="Credit & pricing" bodyClassName="grid grid-cols-1 gap-4 p-4 sm:grid-cols-2">
            <Input label="Credit limit (₹)" inputMode="decimal" error={errors.creditLimit?.message} {...form.register('creditLimit')} />
            <Input label="Credit days" inputMode="numeric" error={errors.creditDays?.message} {...form.register('creditDays')} />
            <Select label="Price list" error={errors.priceListId?.message} {...form.register('priceListId')}>
              <option value="">Standard pricing</option>
              {lookups.priceLists.map((list) => (
                <option key={list.id} value={list.id}>
                  {list.name}
                </option>
              ))}
            </Select>
            <Input
              label="Default discount (%)"
              inputMode="decimal"
              error={errors.defaultDiscountPct?.message}
              {...form.register('defaultDiscountPct')}
            />
          </Card>
          <AddressesSection form={form} manage={manage} />
        </fieldset>
      </form>
      {current !== null && (
        <div className="mt-4">
          <SpecialPricesSection customerId={current.id} />
        </div>
      )}
    </>
  );
}
