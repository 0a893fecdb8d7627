import { useCallback, useRef, useState } from 'react';
import type { ApiError } from '../../../core/api';
import { formatPaise } from '../../../core/money';
import { useSave, useToast } from '../../../core/ui';
import { BILL_WRITE_KEYS, createSalesInvoice, readSalesInvoice } from '../invoices/api';
import type { SalesRequest } from '../salesRequest';
import type { SalesInvoice } from '../types';
import { beep } from './beep';

export function postedText(documentNo: string | null, change: bigint): string {
  const posted = `Bill ${documentNo ?? ''} posted`;
  return change > 0n ? `${posted} · return ${formatPaise(change)}` : posted;
}

/** The service's messages by request field ("customerPhone", "items[0].quantity"). */
export type FieldErrors = Readonly<Record<string, string>>;

export interface PostBill {
  /**
   * Posts the bill and reads it back whole for printing. Resolves with the posted bill, or null
   * when either step failed (already reported, with a beep): the caller then keeps the bill and
   * its key, so posting again is the same bill to the service.
   */
  post: (request: SalesRequest, idempotencyKey: string, change: bigint) => Promise<SalesInvoice | null>;
  posting: boolean;
  /** The last refused post's field messages, for the screen to show beside its fields. */
  fieldErrors: FieldErrors;
  /** Forgets one field's message once the cashier changes that field. */
  clearFieldError: (field: string) => void;
}

export function usePostBill(): PostBill {
  const toast = useToast();
  const [fieldErrors, setFieldErrors] = useState<FieldErrors>({});
  const refused = (error: ApiError) => {
    const fields = Object.keys(error.fieldErrors).length > 0;
    setFieldErrors(error.fieldErrors);
    // Field messages sit beside their fields; only a refusal without any is a toast.
    if (!fields) toast.error(error);
  };
  const create = useSave({
    save: ({ request, idempotencyKey }: { request: SalesRequest; idempotencyKey: string }) =>
      createSalesInvoice(request, idempotencyKey),
    invalidate: BILL_WRITE_KEYS,
    onFailure: refused,
  });
  const [posting, setPosting] = useState(false);
  // F8, Ctrl+Enter and Enter in the amount field can land in one tick; one post at a time.
  const running = useRef(false);

  const post = async (request: SalesRequest, idempotencyKey: string, change: bigint) => {
    if (running.current) return null;
    running.current = true;
    setPosting(true);
    setFieldErrors({});
    try {
      const created = await create.run({ request, idempotencyKey });
      if (created === null) {
        beep();
        return null;
      }
      toast.success(postedText(created.result.documentNo, change));
      try {
        return await readSalesInvoice(created.result.id);
      } catch (failure) {
        toast.error(failure);
        beep();
        return null;
      }
    } finally {
      running.current = false;
      setPosting(false);
    }
  };

  // Keeps its identity, so the bill's rows can hand it on without rendering again.
  const clearFieldError = useCallback((field: string) => {
    setFieldErrors((current) => (field in current ? Object.fromEntries(Object.entries(current).filter(([name]) => name !== field)) : current));
  }, []);

  return { post, posting, fieldErrors, clearFieldError };
}
