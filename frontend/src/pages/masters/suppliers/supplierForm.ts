import { z } from 'zod';
import { emailField, gstinField, panField, stateCodeField, stateName } from '../../../core/validate';


export const CODE_MESSAGE = 'Up to 20 letters, digits or hyphens';
export const CREDIT_DAYS_MESSAGE = '0-365 days';
export const GSTIN_STATE_MESSAGE = 'GSTIN does not match the selected state';

export type SupplierStatus = 'ACTIVE' | 'BLOCKED' | 'INACTIVE';

export const SUPPLIER_STATUSES: ReadonlyArray<{ value: SupplierStatus; label: string }> = [
  { value: 'ACTIVE', label: 'Active' },
  { value: 'BLOCKED', label: 'Blocked' },
  { value: 'INACTIVE', label: 'Inactive' },
];

export interface Supplier {
  id: string;
  code: string;
  name: string;
  contactPerson: string | null;
  phone: string | null;
  email: string | null;
  status: SupplierStatus;
  stateCode: string;
  state: string | null;
  gstin: string | null;
  pan: string | null;
  creditDays: number | string | null;
  drugLicenceNo: string | null;
  drugLicenceNo2: string | null;
  drugLicenceValidTo: string | null;
  addressLine1: string | null;
  addressLine2: string | null;
  city: string | null;
  pincode: string | null;
  notes: string | null;
  version: number | string;
}

const text = (max: number) => z.string().trim().max(max);

const supplierSchema = z
  .object({
    name: z.string().trim().min(1, 'Required').max(200),
    code: z.string().trim().regex(/^[A-Za-z0-9-]{0,20}$/, CODE_MESSAGE),
    contactPerson: text(120),
    phone: text(30),
    email: emailField({ optional: true }),
    status: z.enum(['ACTIVE', 'BLOCKED', 'INACTIVE']),
    stateCode: stateCodeField(),
    gstin: gstinField({ optional: true }),
    pan: panField(),
    // Sent as typed: a whole number of days, never a fraction or a sign.
    creditDays: z.string().refine((value) => value === '' || (/^\d{1,3}$/.test(value) && Number(value) <= 365), {
      message: CREDIT_DAYS_MESSAGE,
    }),
    drugLicenceNo: text(100),
    drugLicenceNo2: text(100),
    drugLicenceValidTo: z.string(),
    city: text(100),
    addressLine1: text(200),
    addressLine2: text(200),
    pincode: text(10),
    notes: text(1000),
  })
  .refine((values) => values.gstin === '' || values.gstin.startsWith(values.stateCode), {
    message: GSTIN_STATE_MESSAGE,
    path: ['gstin'],
  });

export { supplierSchema };
export type SupplierValues = z.infer<typeof supplierSchema>;
export type SupplierInput = z.input<typeof supplierSchema>;

export function startingValues(supplier: Supplier | null): SupplierInput {
  const blank = (value: string | null | undefined) => value ?? '';
  return {
    name: blank(supplier?.name),
    code: blank(supplier?.code),
    contactPerson: blank(supplier?.contactPerson),
    phone: blank(supplier?.phone),
    email: blank(supplier?.email),
    status: supplier?.status ?? 'ACTIVE',
    stateCode: blank(supplier?.stateCode),
    gstin: blank(supplier?.gstin),
    pan: blank(supplier?.pan),
    creditDays: supplier === null ? '0' : supplier.creditDays === null ? '' : String(supplier.creditDays),
    drugLicenceNo: blank(supplier?.drugLicenceNo),
    drugLicenceNo2: blank(supplier?.drugLicenceNo2),
    drugLicenceValidTo: blank(supplier?.drugLicenceValidTo),
    city: blank(supplier?.city),
    addressLine1: blank(supplier?.addressLine1),
    addressLine2: blank(supplier?.addressLine2),
    pincode: blank(supplier?.pincode),
    notes: blank(supplier?.notes),
  };
}

const orNull = (value: string) => (value.trim() === '' ? null : value);

/** The body of POST /suppliers or PUT /suppliers/{id}: cleaned values, blanks as null. */
export function supplierBody(values: SupplierValues, supplier: Supplier | null) {
  const body: Record<string, unknown> = {};
  for (const [field, value] of Object.entries(values)) body[field] = typeof value === 'string' ? orNull(value) : value;
  body.state = stateName(values.stateCode);
  if (supplier !== null) body.version = supplier.version;
  return body;
}
