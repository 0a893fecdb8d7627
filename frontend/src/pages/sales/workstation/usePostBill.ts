import { useRef, useState } from 'react';
import { formatMoney } from '../../../core/format';
import { useSave, useToast } from '../../../core/ui';
import { BILL_WRITE_KEYS, createSalesInvoice, readSalesInvoice } from '../invoices/api';
import type { SalesRequest } from '../salesRequest';
import type { SalesInvoice } from '../types';
import { beep } from './beep';

export function postedText(documentNo: string | null, change: number): string {
  const posted = `Bill ${documentNo ?? ''} posted`;
  return change > 0 ? `${posted} · return ${formatMoney(change)}` : posted;
}

export interface PostBill {
  /**
   * Posts the bill and reads it back whole for printing. Resolves with the posted bill, or null
   * when either step failed (already reported with a toast and a beep): the caller then keeps the
   * bill and its key, so posting again is the same bill to the service.
   */
  post: (request: SalesRequest, idempotencyKey: string, change: number) => Promise<SalesInvoice | null>;
  posting: boolean;
}

export function usePostBill(): PostBill {
  const toast = useToast();
  const create = useSave({
    save: ({ request, idempotencyKey }: { request: SalesRequest; idempotencyKey: string }) =>
      createSalesInvoice(request, idempotencyKey),
    invalidate: BILL_WRITE_KEYS,
  });
  const [posting, setPosting] = useState(false);
  // F8, Ctrl+Enter and Enter in the amount field can land in one tick; one post at a time.
  const running = useRef(false);

  const post = async (request: SalesRequest, idempotencyKey: string, change: number) => {
    if (running.current) return null;
    running.current = true;
    setPosting(true);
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

  return { post, posting };
}
