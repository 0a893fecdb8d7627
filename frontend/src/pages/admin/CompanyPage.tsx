import { useQueryClient } from '@tanstack/react-query';
import { useAuth } from '../../core/auth';
import { Button, Card, ErrorState, Input, LoadingState, PageHeader, Select, TextArea, cx, useFormDialog } from '../../core/ui';
import { STATES, stateLabel } from '../../core/validate';
import { PrintSettingsEditor } from '../../print';
import {
  COMPANY_KEY,
  COMPANY_SAVED,
  companyBody,
  companySchema,
  companyValues,
  saveCompany,
  useCompany,
  type Company,
} from './company/companyForm';
import { GstSettingsCard } from './company/GstSettingsCard';
import { WhatsAppCard } from './company/WhatsAppCard';

const FORM_ID = 'company-profile';
const WIDE = 'md:col-span-2';

function CompanyForm({ company, manage }: { company: Company; manage: boolean }) {
  const queryClient = useQueryClient();
  const { form, errors, onSubmit, saving } = useFormDialog({
    schema: companySchema,
    defaults: companyValues(company),
    save: (values) => saveCompany(companyBody(values, company.version)),
    invalidate: [COMPANY_KEY],
    savedText: COMPANY_SAVED,
    onSaved: (saved) => {
      queryClient.setQueryData(COMPANY_KEY, saved);
      form.reset(companyValues(saved));
    },
  });
  const field = (name: Parameters<typeof form.register>[0]) => ({
    ...form.register(name),
    disabled: !manage,
    error: errors[name]?.message,
  });
  return (
    <>
      <PageHeader
        title="Company profile"
        description="Appears on invoices, credit notes and statutory reports."
        actions={
          manage ? (
            <Button type="submit" form={FORM_ID} loading={saving} disabled={!form.formState.isDirty}>
              Save changes
            </Button>
          ) : undefined
        }
      />
      <form id={FORM_ID} noValidate onSubmit={onSubmit} className="grid gap-4 xl:grid-cols-2">
        <Card title="Legal & tax" bodyClassName="grid gap-3 md:grid-cols-2">
          <Input label="Legal name" required className={WIDE} {...field('legalName')} />
          <Input label="Trade name" {...field('tradeName')} />
          <Input label="GSTIN" {...field('gstin')} />
          <Input label="PAN" {...field('pan')} />
          <Input label="Drug licence no. (20B)" {...field('drugLicenceNo')} />
          <Input label="Drug licence no. (21B)" {...field('drugLicenceNo2')} />
          <Input label="Licence valid to" type="date" {...field('drugLicenceValidTo')} />
        </Card>
        <Card title="Address & contact" bodyClassName="grid gap-3 md:grid-cols-2">
          <Input label="Address line 1" className={WIDE} {...field('addressLine1')} />
          <Input label="Address line 2" className={WIDE} {...field('addressLine2')} />
          <Input label="City" {...field('city')} />
          <Input label="PIN code" inputMode="numeric" {...field('pincode')} />
          <Select label="State" required {...field('stateCode')}>
            {STATES.map((state) => (
              <option key={state.code} value={state.code}>
                {stateLabel(state)}
              </option>
            ))}
          </Select>
          <Input label="Phone" {...field('phone')} />
          <Input label="Email" type="email" className={WIDE} {...field('email')} />
        </Card>
        <Card title="Bank details (printed on invoices)" bodyClassName="grid gap-3 md:grid-cols-2">
          <Input label="Bank name" {...field('bankName')} />
          <Input label="Account number" {...field('bankAccountNo')} />
          <Input label="IFSC" {...field('bankIfsc')} />
          <Input label="Branch" {...field('bankBranch')} />
        </Card>
        <Card title="Invoice text" bodyClassName="grid gap-3">
          <TextArea label="Terms & conditions" rows={4} {...field('invoiceTerms')} />
          <TextArea label="Footer" rows={2} {...field('invoiceFooter')} />
        </Card>
        <Card title="Books lock" className={cx('xl:col-span-2')} bodyClassName="grid gap-3 md:grid-cols-2">
          <Input
            label="Books locked until"
            type="date"
            hint="No document or voucher may be dated on or before this day. Leave empty for no lock."
            {...field('booksLockedUntil')}
          />
        </Card>
      </form>
    </>
  );
}

/** The tenant's identity as its documents print it, its GST settings, the print format and WhatsApp sending. */
export function CompanyPage() {
  const { can } = useAuth();
  const company = useCompany();
  if (company.isPending) return <LoadingState />;
  if (company.isError) return <ErrorState error={company.error} onRetry={() => void company.refetch()} />;
  return (
    <div className="grid gap-4">
      <CompanyForm key={company.data.version} company={company.data} manage={can('COMPANY_MANAGE')} />
      {can('GST_VIEW') && <GstSettingsCard manage={can('GST_MANAGE')} />}
      <PrintSettingsEditor />
      {can('SETTINGS_MANAGE') && <WhatsAppCard />}
    </div>
  );
}
