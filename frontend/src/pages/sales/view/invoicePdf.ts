import { api, toApiError } from '../../../core/api';
import { SALES_INVOICES_PATH } from '../types';

/** The PDF stays readable this long; the new window has loaded it by then. */
export const PDF_URL_LIFETIME_MS = 60_000;

// The PDF arrives as raw bytes, but a refusal still carries the usual JSON error body; reading
// that body here lets the error carry the service's message rather than a bare status.
function bytesOrErrorBody(data: unknown, _headers: unknown, status?: number): unknown {
  if (status !== undefined && status >= 200 && status < 300) return data;
  if (!(data instanceof ArrayBuffer) && !ArrayBuffer.isView(data)) return data;
  try {
    return JSON.parse(new TextDecoder().decode(data)) as unknown;
  } catch {
    return data;
  }
}

async function fetchInvoicePdf(invoiceId: string): Promise<Blob> {
  const response = await api.get<ArrayBuffer>(`${SALES_INVOICES_PATH}/${invoiceId}/pdf`, {
    responseType: 'arraybuffer',
    transformResponse: [bytesOrErrorBody],
  });
  return new Blob([response.data], { type: 'application/pdf' });
}

/**
 * Opens the service's PDF of an invoice in a new window. Call it straight from the click: the
 * window is opened before anything is awaited, so a pop-up blocker lets it through. Without a
 * window the current one shows the PDF. Rejects with an `ApiError` after closing the window.
 */
export async function openInvoicePdf(invoiceId: string): Promise<void> {
  const target = window.open('', '_blank');
  try {
    const url = URL.createObjectURL(await fetchInvoicePdf(invoiceId));
    if (target !== null) target.location.href = url;
    else window.location.assign(url);
    setTimeout(() => URL.revokeObjectURL(url), PDF_URL_LIFETIME_MS);
  } catch (failure) {
    target?.close();
    throw toApiError(failure);
  }
}
