import { useQuery } from '@tanstack/react-query';
import { z } from 'zod';
import { api, type ApiError } from '../../../core/api';
import { emailField, gstinField, ifscField, panField, pinField, stateCodeField, stateName } from '../../../core/validate';

export const COMPANY_PATH = '/company';
export const COMPANY_KEY = ['company'] as const;
export const COMPANY_SAVED = 'Company profile saved';

export interface Company {
  legalName: string;
  tradeName: string | null;
  gstin: string | null;
  pan: string | null;
  drugLicenceNo: string | null;
  drugLicenceNo2: string | null;
  drugLicenceValidTo: string | null;
  addressLine1: string | null;
  addressLine2: string | null;
  city: string | null;
  pincode: string | null;
  stateCode: string;
  state: string;
  phone: string | null;
  email: string | null;
  bankName: string | null;
  bankAccountNo: string | null;
  bankIfsc: string | null;
  bankBranch: string | null;
  invoiceTerms: string | null;
  invoiceFooter: string | null;
  booksLockedUntil: string | null;
  version: number;
}

const text = (max: number) => z.string().trim().max(max);

export const companySchema = z.object({
  legalName: z.string().trim().min(2).max(200),
  tradeName: text(200),
  gstin: gstinField({ optional: true }),
  pan: panField(),
  drugLicenceNo: text(100),
  drugLicenceNo2: text(100),
  drugLicenceValidTo: z.string(),
  addressLine1: text(200),
  addressLine2: text(200),
  city: text(100),
  pincode: pinField(),
  stateCode: stateCodeField(),
  phone: text(30),
  email: emailField({ optional: true }),
  bankName: text(120),
  bankAccountNo: text(40),
  bankIfsc: ifscField(),
  bankBranch: text(120),
  invoiceTerms: text(2000),
  invoiceFooter: text(1000),
  booksLockedUntil: z.string(),
});

export type CompanyValues = z.input<typeof companySchema>;
type CheckedCompany = z.output<typeof companySchema>;

/** Every null as empty text. */
export function companyValues(company: Company): CompanyValues {
  return {
    legalName: company.legalName,
    tradeName: company.tradeName ?? '',
    gstin: company.gstin ?? '',
    pan: company.pan ?? '',
    drugLicenceNo: company.drugLicenceNo ?? '',
    drugLicenceNo2: company.drugLicenceNo2 ?? '',
    drugLicenceValidTo: company.drugLicenceValidTo ?? '',
    addressLine1: company.addressLine1 ?? '',
    addressLine2: company.addressLine2 ?? '',
    city: company.city ?? '',
    pincode: company.pincode ?? '',
    stateCode: company.stateCode,
    phone: company.phone ?? '',
    email: company.email ?? '',
    bankName: company.bankName ?? '',
    bankAccountNo: company.bankAccountNo ?? '',
    bankIfsc: company.bankIfsc ?? '',
    bankBranch: company.bankBranch ?? '',
    invoiceTerms: company.invoiceTerms ?? '',
    invoiceFooter: company.invoiceFooter ?? '',
    booksLockedUntil: company.booksLockedUntil ?? '',
  };
}

/**
 * The body of PUT /company: empty optional texts stay empty text, the state's name comes from the
 * table, and an empty date is null.
 */
export function companyBody(values: CheckedCompany, version: number) {
  return {
    ...values,
    state: stateName(values.stateCode),
    drugLicenceValidTo: values.drugLicenceValidTo === '' ? null : values.drugLicenceValidTo,
    booksLockedUntil: values.booksLockedUntil === '' ? null : values.booksLockedUntil,
    version,
  };
}

export function useCompany() {
  return useQuery<Company, ApiError>({
    queryKey: COMPANY_KEY,
    queryFn: async ({ signal }) => (await api.get<Company>(COMPANY_PATH, { signal })).data,
  });
}

export const saveCompany = async (body: ReturnType<typeof companyBody>) =>
  (await api.put<Company>(COMPANY_PATH, body)).data;
