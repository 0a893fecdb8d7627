import { useQuery } from '@tanstack/react-query';
import { useState } from 'react';
import type { ApiError } from '../../core/api';
import { previewQuery } from './invoices/api';
import type { SalesInvoice } from './types';
import { useDebouncedValue } from './useDebouncedValue';

export const PREVIEW_DELAY_MS = 350;

export interface SalesPreview {
  /** The latest answer that arrived; stays while a newer body is being priced. */
  answer: SalesInvoice | undefined;
  /** The message of the latest preview when it failed. */
  error: ApiError | null;
  /** A request is on its way. */
  inFlight: boolean;
  /** The answer on screen is not for the bill as it stands (an edit still settling or in flight). */
  stale: boolean;
}

/**
 * Prices the bill on the service 350 ms after its body last changed. Answers are cached per body
 * text, so undoing an edit shows the earlier answer at once; a failure is not retried by itself.
 */
export function useSalesPreview(body: string, ready: boolean): SalesPreview {
  // An empty text stands for "not ready": such a bill is never sent.
  const settled = useDebouncedValue(ready ? body : '', PREVIEW_DELAY_MS);
  const sending = ready && settled === body;
  // While an edit settles the last body sent stays the query's key, so its answer stays on screen.
  const [lastSent, setLastSent] = useState<string | null>(null);
  if (sending && lastSent !== body) setLastSent(body);
  const key = ready ? (sending ? body : lastSent) : null;

  const query = useQuery(previewQuery(key, true));

  // The latest answer that arrived outlives a failed preview of a later body.
  const arrived = query.data !== undefined && !query.isPlaceholderData ? query.data : undefined;
  const [lastAnswer, setLastAnswer] = useState<SalesInvoice | undefined>(undefined);
  if (arrived !== undefined && arrived !== lastAnswer) setLastAnswer(arrived);

  const inFlight = key !== null && query.isFetching;
  return {
    answer: ready ? (arrived ?? lastAnswer) : undefined,
    error: ready && key !== null ? query.error : null,
    inFlight,
    stale: !sending || inFlight || query.isPlaceholderData,
  };
}
