import { z } from 'zod';
import { emailField, gstinField } from '../../../core/validate';

export const CODE_MESSAGE = 'Up to 20 letters, digits or hyphens';

export interface Manufacturer {
  id: string;
  code: string;
  name: string;
  shortName: string | null;
  gstin: string | null;
  phone: string | null;
  email: string | null;
  address: string | null;
  active: boolean;
  version: number | string;
}

export const manufacturerSchema = z.object({
  code: z.string().trim().regex(/^[A-Za-z0-9-]{0,20}$/, CODE_MESSAGE),
  name: z.string().trim().min(1, 'Required').max(200),
  shortName: z.string().trim().max(60),
  gstin: gstinField({ optional: true }),
  phone: z.string().trim().max(30),
  email: emailField({ optional: true }),
  address: z.string().trim().max(400),
  active: z.boolean(),
});

export type ManufacturerValues = z.infer<typeof manufacturerSchema>;
export type ManufacturerInput = z.input<typeof manufacturerSchema>;

export function startingValues(manufacturer: Manufacturer | null): ManufacturerInput {
  return {
    code: manufacturer?.code ?? '',
    name: manufacturer?.name ?? '',
    shortName: manufacturer?.shortName ?? '',
    gstin: manufacturer?.gstin ?? '',
    phone: manufacturer?.phone ?? '',
    email: manufacturer?.email ?? '',
    address: manufacturer?.address ?? '',
    active: manufacturer?.active ?? true,
  };
}

/** The body of POST /manufacturers or PUT /manufacturers/{id}: cleaned values, blanks as null. */
export function manufacturerBody(values: ManufacturerValues, manufacturer: Manufacturer | null) {
  const orNull = (value: string) => (value === '' ? null : value);
  return {
    code: orNull(values.code),
    name: values.name,
    shortName: orNull(values.shortName),
    gstin: orNull(values.gstin),
    phone: orNull(values.phone),
    email: orNull(values.email),
    address: orNull(values.address),
    active: values.active,
    ...(manufacturer !== null && { version: manufacturer.version }),
  };
}
