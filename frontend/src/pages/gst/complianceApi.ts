import { queryOptions } from '@tanstack/react-query';
import { api } from '../../core/api';

export interface EInvoiceRecord {
  status: string;
  irn: string;
  ackNo: string;
  ackDate: string;
  cancelReason: string | null;
}

export interface EwayBillRecord {
  status: string;
  ewbNo: string;
  transportMode: string;
  vehicleNo: string | null;
  transporterName: string | null;
  distanceKm: number | string;
  validUntil: string | null;
}

export interface ComplianceState {
  einvoiceApplicable: boolean;
  einvoiceEnabled: boolean;
  eInvoice: EInvoiceRecord | null;
  ewayBills: EwayBillRecord[];
  ewayBillRequired: boolean;
  ewayBillThreshold: string;
}

export interface PortalPayload {
  missingFields: string[];
  payload: unknown;
}

export interface IrnRequest {
  irn: string;
  ackNo: string;
  ackDate: string | null;
  signedQrCode: string | null;
}

export interface TransportDetails {
  transportMode: string;
  distanceKm: string;
  vehicleNo: string;
  transporterId: string;
  transporterName: string;
}

export interface EwayBillRequest {
  transportMode: string;
  distanceKm: number;
  vehicleNo: string | null;
  transporterId: string | null;
  transporterName: string | null;
  ewbNo: string;
  ewbDate: string | null;
  validUntil: string | null;
}

export const complianceKeys = {
  state: (invoiceId: string) => ['/compliance', invoiceId] as const,
};

const invoicePath = (invoiceId: string) => `/sales-invoices/${invoiceId}`;

export const complianceQuery = (invoiceId: string) =>
  queryOptions({
    queryKey: complianceKeys.state(invoiceId),
    queryFn: async ({ signal }) => (await api.get<ComplianceState>(`${invoicePath(invoiceId)}/compliance`, { signal })).data,
  });

export async function fetchEinvoicePayload(invoiceId: string): Promise<PortalPayload> {
  return (await api.get<PortalPayload>(`${invoicePath(invoiceId)}/e-invoice/payload`)).data;
}

/** Only the transport details that are filled in go as query parameters. */
export async function fetchEwayBillPayload(invoiceId: string, transport: TransportDetails): Promise<PortalPayload> {
  const params = Object.fromEntries(Object.entries(transport).filter(([, value]) => value.trim() !== '').map(([k, v]) => [k, v.trim()]));
  return (await api.get<PortalPayload>(`${invoicePath(invoiceId)}/eway-bill/payload`, { params })).data;
}

export async function recordIrn(invoiceId: string, body: IrnRequest): Promise<void> {
  await api.post(`${invoicePath(invoiceId)}/e-invoice`, body);
}

export async function recordEwayBill(invoiceId: string, body: EwayBillRequest): Promise<void> {
  await api.post(`${invoicePath(invoiceId)}/eway-bill`, body);
}

export async function recordCancellation(invoiceId: string, record: 'e-invoice' | 'eway-bill', reason: string): Promise<void> {
  await api.post(`${invoicePath(invoiceId)}/${record}/cancel`, { reason });
}
