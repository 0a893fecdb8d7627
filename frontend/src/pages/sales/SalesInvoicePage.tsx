import type { ComponentType } from 'react';
import { useLocation, useParams } from 'react-router';
import { ErrorState, LoadingState } from '../../core/ui';
import { useSalesInvoice } from './invoices/api';
import { SalesInvoiceEditor, type CarriedBill } from './SalesInvoiceEditor';
import type { SalesInvoice } from './types';
import { InvoiceView as SalesInvoiceView } from './view';

/** What shows an invoice that is no longer a draft. */
export type InvoiceViewComponent = ComponentType<{ invoice: SalesInvoice }>;

const InvoiceView: InvoiceViewComponent = SalesInvoiceView;

function SavedInvoice({ id }: { id: string }) {
  const invoice = useSalesInvoice(id);
  if (invoice.error) return <ErrorState error={invoice.error} onRetry={() => void invoice.refetch()} />;
  if (invoice.data === undefined) return <LoadingState />;
  const loaded = invoice.data;
  if (loaded.status !== 'DRAFT') return <InvoiceView invoice={loaded} />;
  // A new version (after a save) is a new editor, so the next save carries that version.
  return <SalesInvoiceEditor key={`${id}:${String(loaded.version)}`} draft={loaded} routeType={loaded.invoiceType} />;
}

/**
 * `/sales/invoices/new` and `/sales/pos` open a new bill (wholesale or retail); `/sales/invoices/:id`
 * opens a draft in the editor and any other invoice read-only.
 */
export function SalesInvoicePage() {
  const { id } = useParams();
  const { pathname, state } = useLocation();
  if (id !== undefined) return <SavedInvoice key={id} id={id} />;
  // The page is mounted afresh per path, so a bill switching type travels in the history entry.
  const carried = (state as { bill?: CarriedBill } | null)?.bill ?? null;
  return (
    <SalesInvoiceEditor
      key="new"
      draft={null}
      routeType={pathname === '/sales/pos' ? 'RETAIL' : 'WHOLESALE'}
      carried={carried}
    />
  );
}
