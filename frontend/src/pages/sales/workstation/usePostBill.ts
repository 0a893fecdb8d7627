import { useRef, useState } from 'react';
import { api } from '../../../core/api';
import { formatMoney } from '../../../core/format';
import { useApiMutation, useToast } from '../../../core/ui';
import type { SalesRequest } from '../salesRequest';
import { STOCK_KEY } from '../../../core/pickers';
import { RECEIPTS_KEY, SALES_INVOICES_KEY, SALES_INVOICES_PATH, type SalesInvoice } from '../types';
import { beep } from './beep';

const POSTING_REFRESHES = [SALES_INVOICES_KEY, STOCK_KEY, RECEIPTS_KEY];

export function postedText(documentNo: string | null, change: number): string {
  const posted = `Bill ${documentNo ?? ''} posted`;
  return change > 0 ? `${posted} · return ${formatMoney(change)}` : posted;
}

async function readInvoice(id: string): Promise<SalesInvoice> {
  return (await api.get<SalesInvoice>(`${SALES_INVOICES_PATH}/${id}`)).data;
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
  const create = useApiMutation<SalesInvoice>(POSTING_REFRESHES);
  const [posting, setPosting] = useState(false);
  // F8, Ctrl+Enter and Enter in the amount field can land in one tick; one post at a time.
  const running = useRef(false);

  const post = async (request: SalesRequest, idempotencyKey: string, change: number) => {
    if (running.current) return null;
    running.current = true;
    setPosting(true);
    try {
      let created: SalesInvoice;
      try {
        created = await create.mutateAsync({
          url: SALES_INVOICES_PATH,
          data: request,
          headers: { 'Idempotency-Key': idempotencyKey },
        });
      } catch {
        beep();
        return null;
      }
      toast.success(postedText(created.documentNo, change));
      try {
        return await readInvoice(created.id);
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
