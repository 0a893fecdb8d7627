import { z } from 'zod';
import { api, saveRecord } from '../../../core/api';
import { LOOKUPS_KEY } from '../../../core/ui';
import { blankToNull, emailField, gstinField, stateCodeField, stateName } from '../../../core/validate';

export const BRANCHES_PATH = '/branches';
export const WAREHOUSES_PATH = '/warehouses';
export type RecordStatus = 'ACTIVE' | 'INACTIVE';

export interface Branch {
  id: string;
  code: string;
  name: string;
  gstin: string | null;
  addressLine1: string | null;
  addressLine2: string | null;
  city: string | null;
  stateCode: string;
  state: string | null;
  pincode: string | null;
  phone: string | null;
  email: string | null;
  status: RecordStatus;
  isHeadOffice: boolean;
  version: number;
}

export interface Warehouse {
  id: string;
  branchId: string;
  code: string;
  name: string;
  addressLine1: string | null;
  addressLine2: string | null;
  city: string | null;
  pincode: string | null;
  status: RecordStatus;
  isDefault: boolean;
  version: number;
}

export const branchKeys = { all: [BRANCHES_PATH] as const };
export const warehouseKeys = { all: [WAREHOUSES_PATH] as const };
/** What a branch or warehouse change refreshes. */
export const organisationKeys = [branchKeys.all, warehouseKeys.all, LOOKUPS_KEY] as const;

export const CODE_MESSAGE = '1-20 letters, digits or hyphens';
export const BRANCH_MESSAGE = 'Select a branch';
const UUID = /^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$/i;

const code = () => z.string().trim().regex(/^[A-Za-z0-9-]{1,20}$/, CODE_MESSAGE);
const name = () => z.string().trim().min(1, 'Required').max(150, 'Required');
const text = (max: number) => z.string().trim().max(max);

export const branchSchema = z.object({
  code: code(),
  name: name(),
  gstin: gstinField({ optional: true }),
  stateCode: stateCodeField(),
  addressLine1: text(200),
  addressLine2: text(200),
  city: text(100),
  pincode: text(10),
  phone: text(30),
  email: emailField({ optional: true }),
});

export const warehouseSchema = z.object({
  branchId: z.string().regex(UUID, BRANCH_MESSAGE),
  code: code(),
  name: name(),
  addressLine1: text(200),
  addressLine2: text(200),
  city: text(100),
  pincode: text(10),
});

export type BranchValues = z.input<typeof branchSchema>;
export type WarehouseValues = z.input<typeof warehouseSchema>;

export function branchValues(branch: Branch | null): BranchValues {
  return {
    code: branch?.code ?? '',
    name: branch?.name ?? '',
    gstin: branch?.gstin ?? '',
    stateCode: branch?.stateCode ?? '',
    addressLine1: branch?.addressLine1 ?? '',
    addressLine2: branch?.addressLine2 ?? '',
    city: branch?.city ?? '',
    pincode: branch?.pincode ?? '',
    phone: branch?.phone ?? '',
    email: branch?.email ?? '',
  };
}

export function warehouseValues(warehouse: Warehouse | null): WarehouseValues {
  return {
    branchId: warehouse?.branchId ?? '',
    code: warehouse?.code ?? '',
    name: warehouse?.name ?? '',
    addressLine1: warehouse?.addressLine1 ?? '',
    addressLine2: warehouse?.addressLine2 ?? '',
    city: warehouse?.city ?? '',
    pincode: warehouse?.pincode ?? '',
  };
}

/** Every empty value as null, the state's name from the table, the version when editing. */
export function branchBody(values: z.output<typeof branchSchema>, branch: Branch | null) {
  return { ...blankToNull(values), state: stateName(values.stateCode), ...(branch !== null && { version: branch.version }) };
}

export function warehouseBody(values: z.output<typeof warehouseSchema>, warehouse: Warehouse | null) {
  return { ...blankToNull(values), ...(warehouse !== null && { version: warehouse.version }) };
}

export const saveBranch = (branch: Branch | null, body: unknown) => saveRecord<void>(BRANCHES_PATH, branch?.id, body);
export const saveWarehouse = (warehouse: Warehouse | null, body: unknown) =>
  saveRecord<void>(WAREHOUSES_PATH, warehouse?.id, body);

export async function setStatus(path: string, id: string, status: RecordStatus): Promise<RecordStatus> {
  await api.patch(`${path}/${id}/status`, { status });
  return status;
}
