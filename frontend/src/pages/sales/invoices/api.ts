import { keepPreviousData, queryOptions, useQuery } from '@tanstack/react-query';
import { api, bytesOrErrorBody, type ApiError } from '../../../core/api';
import { STOCK_KEY } from '../../../core/pickers';
import { receiptKeys } from '../receipts/api';
import type { SalesRequest } from '../salesRequest';
import type { SalesInvoice } from '../types';
import type { WhatsappMessage } from '../view/whatsapp';

export const SALES_INVOICES_PATH = '/sales-invoices';

export const salesInvoiceKeys = {
  /** Every invoice list and every invoice: the register's pages sit under it with their filters. */
  all: [SALES_INVOICES_PATH] as const,
  detail: (id: string) => [SALES_INVOICES_PATH, id] as const,
  /** A priced bill, cached per request body; `null` while nothing has been sent. */
  preview: (body: string | null) => ['sales-preview', body] as const,
  whatsapp: (invoiceId: string) => ['whatsapp', invoiceId] as const,
};

/** What posting or saving a bill changes: the registers, stock, and the receipts a paid bill makes. */
export const BILL_WRITE_KEYS = [salesInvoiceKeys.all, STOCK_KEY, receiptKeys.all] as const;

const invoicePath = (id: string) => `${SALES_INVOICES_PATH}/${id}`;

export async function readSalesInvoice(id: string, signal?: AbortSignal): Promise<SalesInvoice> {
  return (await api.get<SalesInvoice>(invoicePath(id), signal === undefined ? {} : { signal })).data;
}

export const salesInvoiceQuery = (id: string) =>
  queryOptions<SalesInvoice, ApiError>({
    queryKey: salesInvoiceKeys.detail(id),
    queryFn: ({ signal }) => readSalesInvoice(id, signal),
  });

export function useSalesInvoice(id: string) {
  return useQuery(salesInvoiceQuery(id));
}

/** A new bill; the key makes a retry the same bill to the service. */
export async function createSalesInvoice(request: SalesRequest, idempotencyKey: string): Promise<SalesInvoice> {
  return (await api.post<SalesInvoice>(SALES_INVOICES_PATH, request, { headers: { 'Idempotency-Key': idempotencyKey } })).data;
}

/** A draft saved again (or posted), with the version it was read at inside the request. */
export async function updateSalesInvoice(id: string, request: SalesRequest): Promise<SalesInvoice> {
  return (await api.put<SalesInvoice>(invoicePath(id), request)).data;
}

/** Cancels a posted invoice (with a reason) or discards a draft (without one). */
export async function cancelSalesInvoice(id: string, reason?: string): Promise<void> {
  await api.post(`${invoicePath(id)}/cancel`, reason === undefined ? undefined : { reason });
}

export async function requestPreview(body: string, signal: AbortSignal): Promise<SalesInvoice> {
  const response = await api.post<SalesInvoice>(`${SALES_INVOICES_PATH}/preview`, body, {
    headers: { 'Content-Type': 'application/json' },
    signal,
  });
  return response.data;
}

/**
 * A priced bill. Answers are kept per body for the page's lifetime and never retried by
 * themselves: a failed price waits for the next edit. The previous answer stays while the next
 * is priced.
 */
export const previewQuery = (body: string | null, enabled: boolean) =>
  queryOptions<SalesInvoice, ApiError>({
    queryKey: salesInvoiceKeys.preview(body),
    queryFn: ({ signal }) => requestPreview(body ?? '', signal),
    enabled: enabled && body !== null,
    retry: false,
    staleTime: Infinity,
    refetchOnWindowFocus: false,
    refetchOnReconnect: false,
    placeholderData: keepPreviousData,
  });

export async function fetchInvoicePdf(invoiceId: string): Promise<Blob> {
  const response = await api.get<ArrayBuffer>(`${invoicePath(invoiceId)}/pdf`, {
    responseType: 'arraybuffer',
    transformResponse: [bytesOrErrorBody],
  });
  return new Blob([response.data], { type: 'application/pdf' });
}

const whatsappPath = (invoiceId: string) => `${invoicePath(invoiceId)}/whatsapp`;

export async function readWhatsappMessages(invoiceId: string, signal: AbortSignal): Promise<WhatsappMessage[]> {
  return (await api.get<WhatsappMessage[]>(whatsappPath(invoiceId), { signal })).data;
}

export async function sendWhatsapp(invoiceId: string, resend: boolean, consentConfirmed: boolean): Promise<void> {
  await api.post(whatsappPath(invoiceId), { resend, consentConfirmed });
}
