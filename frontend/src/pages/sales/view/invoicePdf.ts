import { toApiError } from '../../../core/api';
import { fetchInvoicePdf } from '../invoices/api';

/** The PDF stays readable this long; the new window has loaded it by then. */
export const PDF_URL_LIFETIME_MS = 60_000;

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
