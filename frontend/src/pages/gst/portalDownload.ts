import type { ToastApi } from '../../core/ui';
import type { PortalPayload } from './complianceApi';
import { missingFieldsText } from './complianceRules';
import { downloadJson, fileSafe } from './files';

/**
 * Requests a portal payload and saves it as "{kind}-{document no.}.json"; what the service could
 * not fill is shown first as an error toast, and the file is saved all the same. A failed request
 * saves nothing.
 */
export async function savePortalPayload(
  request: () => Promise<PortalPayload>,
  kind: 'einvoice' | 'ewaybill',
  invoice: { documentNo: string | null },
  toast: ToastApi,
): Promise<void> {
  let answer: PortalPayload;
  try {
    answer = await request();
  } catch (failure: unknown) {
    toast.error(failure);
    return;
  }
  const missing = missingFieldsText(answer.missingFields);
  if (missing) toast.error(missing);
  downloadJson(`${kind}-${fileSafe(invoice.documentNo ?? '')}.json`, answer.payload);
}
