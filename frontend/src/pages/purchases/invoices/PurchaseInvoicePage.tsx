import { useParams } from 'react-router';
import { ErrorState, LoadingState } from '../../../core/ui';
import { usePurchaseInvoice } from './api';
import { PurchaseInvoiceEditor } from './PurchaseInvoiceEditor';

function StoredInvoice({ id }: { id: string }) {
  const detail = usePurchaseInvoice(id);
  if (detail.error) return <ErrorState error={detail.error} onRetry={() => void detail.refetch()} />;
  if (detail.data === undefined) return <LoadingState />;
  return <PurchaseInvoiceEditor stored={detail.data} refreshing={detail.isFetching} />;
}

/** `/purchases/invoices/new` opens a new supplier bill; `/purchases/invoices/:id` a stored one. */
export function PurchaseInvoicePage() {
  const { id } = useParams();
  if (id === undefined) return <PurchaseInvoiceEditor key="new" stored={null} />;
  return <StoredInvoice key={id} id={id} />;
}
