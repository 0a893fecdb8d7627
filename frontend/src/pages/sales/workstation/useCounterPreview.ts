import { useQuery } from '@tanstack/react-query';
import type { ApiError } from '../../../core/api';
import { previewQuery } from '../invoices/api';
import type { SalesInvoice } from '../types';

export interface CounterPreview {
  /** The answer on screen: for the current bill, or the previous one while it is being priced. */
  answer: SalesInvoice | undefined;
  /** The failure of the preview of the current bill. */
  error: ApiError | null;
  inFlight: boolean;
  /** The answer on screen is the settled price of the bill as it stands. */
  current: boolean;
}

/**
 * Prices the bill on every change, without waiting: a scan must show its total at once. Answers
 * are cached per body, so a late answer for an older bill stays under that bill's body and never
 * replaces the current one; a failure is not retried by itself.
 */
export function useCounterPreview(body: string, ready: boolean): CounterPreview {
  const query = useQuery(previewQuery(body, ready));
  if (!ready) return { answer: undefined, error: null, inFlight: false, current: false };
  const inFlight = query.isFetching;
  return {
    answer: query.data,
    error: query.error,
    inFlight,
    current: query.data !== undefined && !query.isPlaceholderData && query.error === null && !inFlight,
  };
}
