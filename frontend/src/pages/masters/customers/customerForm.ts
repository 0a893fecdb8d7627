import { z } from 'zod';
import { emailField, gstinField, panField, stateCodeField, stateName } from '../../../core/validate';
import type { AddressType, Customer, CustomerAddress, CustomerDetail, CustomerStatus } from './types';

export const CODE_MESSAGE = 'Up to 20 letters, digits or hyphens';
export const CREDIT_LIMIT_MESSAGE = 'Amount with up to 2 decimals';
export const CREDIT_DAYS_MESSAGE = '0-365 days';
export const DISCOUNT_MESSAGE = '0-100';
export const GSTIN_STATE_MESSAGE = 'GSTIN does not match the selected state';
export const DEFAULT_CUSTOMER_TYPE = 'MEDICAL_SHOP';

export const CUSTOMER_STATUSES: ReadonlyArray<{ value: CustomerStatus; label: string }> = [
  { value: 'ACTIVE', label: 'Active' },
  { value: 'BLOCKED', label: 'Blocked (no new invoices)' },
  { value: 'INACTIVE', label: 'Inactive' },
];

const text = (max: number) => z.string().trim().max(max);
const required = (max: number) => z.string().trim().min(1, 'Required').max(max);
const optionalMatching = (pattern: RegExp, message: string, within: (value: number) => boolean = () => true) =>
  z
    .string()
    .trim()
    .refine((value) => value === '' || (pattern.test(value) && within(Number(value))), { message });

const addressSchema = z.object({
  id: z.string(),
  addressType: z.enum(['BILLING', 'SHIPPING']),
  line1: required(200),
  line2: text(200),
  city: text(100),
  pincode: text(10),
  stateCode: stateCodeField(),
  isDefault: z.boolean(),
});

export const customerSchema = z
  .object({
    code: z.string().trim().regex(/^[A-Za-z0-9-]{0,20}$/, CODE_MESSAGE),
    name: required(200),
    customerType: z.string().min(1, 'Required'),
    contactPerson: text(120),
    gstin: gstinField({ optional: true }),
    pan: panField(),
    drugLicenceNo: text(100),
    drugLicenceNo2: text(100),
    drugLicenceValidTo: z.string(),
    phone: text(30),
    whatsappOptIn: z.boolean(),
    email: emailField({ optional: true }),
    stateCode: stateCodeField(),
    creditLimit: optionalMatching(/^\d{1,12}(\.\d{1,2})?$/, CREDIT_LIMIT_MESSAGE),
    creditDays: optionalMatching(/^\d{1,3}$/, CREDIT_DAYS_MESSAGE, (days) => days <= 365),
    priceListId: z.string(),
    defaultDiscountPct: optionalMatching(/^\d+(\.\d+)?$/, DISCOUNT_MESSAGE, (pct) => pct <= 100),
    status: z.enum(['ACTIVE', 'BLOCKED', 'INACTIVE']),
    notes: text(1000),
    addresses: z.array(addressSchema),
  })
  .refine((values) => values.gstin === '' || values.gstin.startsWith(values.stateCode), {
    message: GSTIN_STATE_MESSAGE,
    path: ['gstin'],
  });

export type CustomerValues = z.infer<typeof customerSchema>;
export type CustomerInput = z.input<typeof customerSchema>;
export type AddressValues = CustomerValues['addresses'][number];

const blank = (value: string | number | null | undefined) => (value === null || value === undefined ? '' : String(value));

export function newCustomerValues(): CustomerInput {
  return {
    code: '',
    name: '',
    customerType: DEFAULT_CUSTOMER_TYPE,
    contactPerson: '',
    gstin: '',
    pan: '',
    drugLicenceNo: '',
    drugLicenceNo2: '',
    drugLicenceValidTo: '',
    phone: '',
    whatsappOptIn: false,
    email: '',
    stateCode: '',
    creditLimit: '0',
    creditDays: '0',
    priceListId: '',
    defaultDiscountPct: '0',
    status: 'ACTIVE',
    notes: '',
    addresses: [],
  };
}

function addressValues(address: CustomerAddress): AddressValues {
  return {
    id: blank(address.id),
    addressType: address.addressType,
    line1: address.line1,
    line2: blank(address.line2),
    city: blank(address.city),
    pincode: blank(address.pincode),
    stateCode: address.stateCode,
    isDefault: address.isDefault,
  };
}

export function customerValues({ customer, addresses }: CustomerDetail): CustomerInput {
  return {
    code: customer.code,
    name: customer.name,
    customerType: customer.customerType,
    contactPerson: blank(customer.contactPerson),
    gstin: blank(customer.gstin),
    pan: blank(customer.pan),
    drugLicenceNo: blank(customer.drugLicenceNo),
    drugLicenceNo2: blank(customer.drugLicenceNo2),
    drugLicenceValidTo: blank(customer.drugLicenceValidTo),
    phone: blank(customer.phone),
    whatsappOptIn: customer.whatsappOptIn,
    email: blank(customer.email),
    stateCode: customer.stateCode,
    creditLimit: blank(customer.creditLimit),
    creditDays: blank(customer.creditDays),
    priceListId: blank(customer.priceListId),
    defaultDiscountPct: blank(customer.defaultDiscountPct),
    status: customer.status,
    notes: blank(customer.notes),
    addresses: addresses.map(addressValues),
  };
}

/**
 * The address a click on "Add address" starts: the first is the billing address, later ones
 * shipping; the first of each kind starts as its default.
 */
export function newAddress(count: number, stateCode: string): AddressValues {
  const addressType: AddressType = count === 0 ? 'BILLING' : 'SHIPPING';
  return { id: '', addressType, line1: '', line2: '', city: '', pincode: '', stateCode, isDefault: count < 2 };
}

const orNull = (value: string) => (value === '' ? null : value);

/** The body of POST /customers or PUT /customers/{id}; values are already trimmed by the schema. */
export function customerBody(values: CustomerValues, customer: Customer | null) {
  return {
    code: orNull(values.code),
    name: values.name,
    customerType: values.customerType,
    contactPerson: orNull(values.contactPerson),
    gstin: orNull(values.gstin),
    pan: orNull(values.pan),
    drugLicenceNo: orNull(values.drugLicenceNo),
    drugLicenceNo2: orNull(values.drugLicenceNo2),
    drugLicenceValidTo: orNull(values.drugLicenceValidTo),
    phone: orNull(values.phone),
    whatsappOptIn: values.whatsappOptIn,
    email: orNull(values.email),
    stateCode: values.stateCode,
    creditLimit: orNull(values.creditLimit),
    creditDays: orNull(values.creditDays),
    priceListId: orNull(values.priceListId),
    defaultDiscountPct: orNull(values.defaultDiscountPct),
    status: values.status,
    notes: orNull(values.notes),
    addresses: values.addresses.map((address) => ({
      id: orNull(address.id),
      addressType: address.addressType,
      line1: address.line1,
      line2: orNull(address.line2),
      city: orNull(address.city),
      pincode: orNull(address.pincode),
      stateCode: address.stateCode,
      state: stateName(address.stateCode),
      isDefault: address.isDefault,
    })),
    state: stateName(values.stateCode),
    ...(customer !== null && { version: customer.version }),
  };
}
