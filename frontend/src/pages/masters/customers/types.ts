export type { CustomerOption } from '../../../core/pickers';

export type CustomerStatus = 'ACTIVE' | 'BLOCKED' | 'INACTIVE';
export type AddressType = 'BILLING' | 'SHIPPING';

export interface Customer {
  id: string;
  code: string;
  name: string;
  customerType: string;
  contactPerson: string | null;
  gstin: string | null;
  pan: string | null;
  drugLicenceNo: string | null;
  drugLicenceNo2: string | null;
  drugLicenceValidTo: string | null;
  phone: string | null;
  whatsappOptIn: boolean;
  email: string | null;
  stateCode: string;
  state: string;
  creditLimit: number | string | null;
  creditDays: number | string | null;
  priceListId: string | null;
  defaultDiscountPct: number | string | null;
  status: CustomerStatus;
  notes: string | null;
  version: number | string;
}

export interface CustomerAddress {
  id: string | null;
  addressType: AddressType;
  line1: string;
  line2: string | null;
  city: string | null;
  pincode: string | null;
  stateCode: string;
  state: string;
  isDefault: boolean;
}

/** GET/POST/PUT answer for one customer. */
export interface CustomerDetail {
  customer: Customer;
  addresses: CustomerAddress[];
}

