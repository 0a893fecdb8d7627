import { useQueryClient } from '@tanstack/react-query';
import { useEffect, useRef, type ReactNode } from 'react';
import { FormProvider } from 'react-hook-form';
import { useNavigate, useParams } from 'react-router';
import { useAuth } from '../../../core/auth';
import { EMPTY_MARK } from '../../../core/format';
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
  useSave,
  type Lookups,
} from '../../../core/ui';
import { PackingTable } from './PackingTable';
import { dosageFormText, newProductValues, productSchema, toRequest, valuesFromEnvelope, type ProductValues } from './productForm';
import { PRODUCT_WRITE_KEYS, saveProduct, setProductStatus, storeProduct, useProduct } from './api';
import { SchemesCard } from './SchemesCard';
import { PRODUCTS_PATH, type ProductEnvelope } from './types';

const FORM_ID = 'product-form';

/** `/products/new` creates; `/products/{id}` shows and edits. */
export function ProductFormPage() {
  const { id } = useParams();
  const lookups = useLookups();
  const product = useProduct(id);
  // Only a failure with nothing to show replaces the page: a failed background reload must not
  // take the form, and the user's edits, away.
  const lookupsFailed = lookups.data === undefined ? lookups.error : null;
  const productFailed = id !== undefined && product.data === undefined ? product.error : null;
  const failed = lookupsFailed ?? productFailed;

  if (failed) {
    return (
      <ErrorState
        error={failed}
        onRetry={() => {
          if (lookupsFailed) void lookups.refetch();
          if (productFailed) void product.refetch();
        }}
      />
    );
  }
  if (lookups.data === undefined || (id !== undefined && product.data === undefined)) return <LoadingState />;
  return <ProductForm key={id ?? 'new'} lookups={lookups.data} envelope={id !== undefined ? product.data : undefined} />;
}

function Section({ title, children }: { title: string; children: ReactNode }) {
  return (
    <Card title={title} className="mb-4">
      <div className="grid grid-cols-1 gap-4 sm:grid-cols-2 lg:grid-cols-3">{children}</div>
    </Card>
  );
}

const identityOf = (envelope: ProductEnvelope | undefined) =>
  envelope === undefined ? 'new' : `${envelope.product.id}@${String(envelope.product.version)}`;

function ProductForm({ lookups, envelope }: { lookups: Lookups; envelope: ProductEnvelope | undefined }) {
  const { can } = useAuth();
  const navigate = useNavigate();
  const queryClient = useQueryClient();
  const loaded = envelope?.product;
  const isNew = loaded === undefined;
  const maySave = isNew ? can('PRODUCT_CREATE') : can('PRODUCT_UPDATE');
  const mayChangeStatus = !isNew && (can('PRODUCT_UPDATE') || can('PRODUCT_DELETE'));

  const { form, errors, onSubmit, saving } = useFormDialog({
    schema: productSchema,
    defaults: envelope === undefined ? newProductValues() : valuesFromEnvelope(envelope),
    save: (values) => saveProduct(loaded?.id, toRequest(values, loaded?.version)),
    invalidate: PRODUCT_WRITE_KEYS,
    savedText: (answer) => (isNew ? `Product ${answer.product.code} created` : 'Product saved'),
    onSaved: (answer) => {
      storeProduct(queryClient, answer);
      if (isNew) void navigate(`${PRODUCTS_PATH}/${answer.product.id}`, { replace: true });
    },
  });

  // Refill only when the server copy is a different product or version: a background reload of
  // the same version must not throw away what the user is typing.
  const identity = identityOf(envelope);
  const filledFrom = useRef(identity);
  useEffect(() => {
    if (envelope === undefined || filledFrom.current === identity) return;
    filledFrom.current = identity;
    form.reset(valuesFromEnvelope(envelope));
  }, [identity, envelope, form]);

  const changeStatus = useSave({
    save: (status: string) => setProductStatus(loaded?.id ?? '', status),
    invalidate: PRODUCT_WRITE_KEYS,
    savedText: (answer) => `Product ${answer.product.status.toLowerCase()}`,
    onSaved: (answer) => storeProduct(queryClient, answer),
  });

  const { register } = form;
  const field = (name: keyof ProductValues) => ({ ...register(name), error: errors[name]?.message });

  return (
    <>
      <PageHeader
        title={loaded ? `${loaded.name} (${loaded.code})` : 'New product'}
        description={loaded ? <StatusBadge status={loaded.status} /> : 'Prices are per price pack (e.g. a strip of 10).'}
        actions={
          <>
            <Button variant="secondary" onClick={() => void navigate(PRODUCTS_PATH)}>
              Back
            </Button>
            {loaded && mayChangeStatus && (
              <Button
                variant="secondary"
                loading={changeStatus.saving}
                onClick={() => void changeStatus.run(loaded.status === 'ACTIVE' ? 'INACTIVE' : 'ACTIVE')}
              >
                {loaded.status === 'ACTIVE' ? 'Deactivate' : 'Activate'}
              </Button>
            )}
            {maySave && (
              <Button type="submit" form={FORM_ID} loading={saving}>
                Save
              </Button>
            )}
          </>
        }
      />
      <FormProvider {...form}>
        <form id={FORM_ID} noValidate onSubmit={onSubmit}>
          <fieldset disabled={!maySave} className="min-w-0">
            <Section title="Identity">
              <Input label="Name" required className="sm:col-span-2 lg:col-span-3" {...field('name')} />
              <Input label="Code" hint={isNew ? 'Leave blank to auto-number' : undefined} {...field('code')} />
              <Input label="Strength" placeholder="500 mg" {...field('strength')} />
              <Input label="Generic name" {...field('genericName')} />
              <Input label="Brand" {...field('brandName')} />
              <Select label="Manufacturer" {...field('manufacturerId')}>
                <option value="">{EMPTY_MARK}</option>
                {lookups.manufacturers.map((manufacturer) => (
                  <option key={manufacturer.id} value={manufacturer.id}>
                    {manufacturer.name}
                  </option>
                ))}
              </Select>
              <Select label="Category" {...field('categoryId')}>
                <option value="">{EMPTY_MARK}</option>
                {lookups.categories.map((category) => (
                  <option key={category.id} value={category.id}>
                    {category.name}
                  </option>
                ))}
              </Select>
              <Select label="Dosage form" required {...field('dosageForm')}>
                {lookups.dosageForms.map((code) => (
                  <option key={code} value={code}>
                    {dosageFormText(code)}
                  </option>
                ))}
              </Select>
              <Select label="Drug schedule" {...field('scheduleCode')}>
                {lookups.schedules.map((schedule) => (
                  <option key={schedule.code} value={schedule.code}>
                    {schedule.name}
                  </option>
                ))}
              </Select>
              <TextArea label="Composition" className="sm:col-span-2 lg:col-span-3" {...field('composition')} />
            </Section>

            <Section title="Tax & pricing">
              <Input label="HSN code" required inputMode="numeric" {...field('hsnCode')} />
              <Select label="GST profile" required {...field('taxProfileId')}>
                <option value="">Select…</option>
                {lookups.taxProfiles.map((profile) => (
                  <option key={profile.id} value={profile.id}>
                    {profile.name}
                  </option>
                ))}
              </Select>
              <Input label="MRP" required inputMode="decimal" {...field('mrp')} />
              <Input label="PTR (price to retailer)" inputMode="decimal" {...field('ptr')} />
              <Input label="PTS (price to stockist)" inputMode="decimal" {...field('pts')} />
              <Input label="Selling price" inputMode="decimal" {...field('sellingPrice')} />
              <Input label="Purchase price" inputMode="decimal" {...field('purchasePrice')} />
              <Input label="Max discount (%)" inputMode="decimal" {...field('maxDiscountPct')} />
              <Input label="Reorder level (base units)" inputMode="decimal" {...field('reorderLevel')} />
              <Checkbox label="Track batches & expiry" className="self-end" {...register('isBatchTracked')} />
            </Section>

            <Card title="Packing" className="mb-4">
              <div className="mb-4 max-w-xs">
                <Select label="Base unit" required {...field('baseUnit')}>
                  {lookups.units.map((unit) => (
                    <option key={unit.code} value={unit.code}>
                      {unit.name}
                    </option>
                  ))}
                </Select>
              </div>
              <PackingTable units={lookups.units} />
            </Card>

            <Card title="Barcodes" className="mb-4">
              <TextArea
                label="One barcode per line"
                hint="Scanning any of these finds this product."
                {...field('barcodes')}
              />
            </Card>
          </fieldset>
        </form>
      </FormProvider>
      {loaded && <SchemesCard productId={loaded.id} />}
    </>
  );
}
