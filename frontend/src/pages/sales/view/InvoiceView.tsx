import { useState } from 'react';
import { useNavigate } from 'react-router';
import { useAuth, type PermissionCode } from '../../../core/auth';
import { formatDate } from '../../../core/format';
import { Button, Card, PageHeader, StatusBadge, useToast } from '../../../core/ui';
import { CompliancePanel } from '../../gst';
import { BillTable } from '../BillTable';
import { ReceivePaymentDialog } from '../payment';
import { numberOf } from '../salesRequest';
import type { SalesInvoice } from '../types';
import { CancelInvoiceDialog } from './CancelInvoiceDialog';
import { openInvoicePdf } from './invoicePdf';
import { PrintDialog } from './PrintDialog';
import { SalesReturnDialog } from './SalesReturnDialog';
import { SettlementCards } from './SettlementCards';
import { SummaryCard } from './SummaryCard';
import { WhatsappPanel } from './WhatsappPanel';

type OpenDialog = 'print' | 'payment' | 'return' | 'cancel' | null;

function description(invoice: SalesInvoice): string {
  const type = invoice.invoiceType === 'RETAIL' ? 'Retail' : 'Wholesale';
  const due = invoice.dueDate ? ` · due ${formatDate(invoice.dueDate)}` : '';
  return `${type} · ${invoice.customerName} · ${formatDate(invoice.invoiceDate)}${due}`;
}

/** What the user may still do with the invoice, given its state and their permissions. */
export function invoiceActions(invoice: SalesInvoice, can: (code: PermissionCode) => boolean) {
  const posted = invoice.status === 'POSTED';
  return {
    print: invoice.status !== 'DRAFT',
    // A walk-in buyer has no account to receive against.
    receivePayment:
      posted && (numberOf(String(invoice.outstanding)) ?? 0) > 0 && invoice.customerId !== null && can('RECEIPT_CREATE'),
    salesReturn: posted && can('SALES_RETURN'),
    cancel: posted && can('SALES_CANCEL'),
    newBill: can('SALES_CREATE'),
  };
}

/** A saved invoice that is no longer a draft, read-only, with what can still happen to it. */
export function InvoiceView({ invoice }: { invoice: SalesInvoice }) {
  const { can } = useAuth();
  const toast = useToast();
  const navigate = useNavigate();
  const [dialog, setDialog] = useState<OpenDialog>(null);
  const [openingPdf, setOpeningPdf] = useState(false);
  const allowed = invoiceActions(invoice, (code) => can(code));
  const close = () => setDialog(null);

  const openPdf = () => {
    setOpeningPdf(true);
    // Called inside the click: the opener opens its window before it awaits anything.
    openInvoicePdf(invoice.id)
      .catch((failure: unknown) => toast.error(failure))
      .finally(() => setOpeningPdf(false));
  };

  return (
    <div>
      <PageHeader
        title={invoice.documentNo ?? 'Sales invoice'}
        description={description(invoice)}
        actions={
          <>
            <StatusBadge status={invoice.status} />
            {invoice.status === 'POSTED' && <StatusBadge status={invoice.paymentStatus} />}
            {allowed.print && (
              <Button variant="secondary" onClick={() => setDialog('print')}>
                Print
              </Button>
            )}
            <Button variant="secondary" loading={openingPdf} onClick={openPdf}>
              PDF
            </Button>
            {allowed.receivePayment && (
              <Button variant="secondary" onClick={() => setDialog('payment')}>
                Receive payment
              </Button>
            )}
            {allowed.salesReturn && (
              <Button variant="secondary" onClick={() => setDialog('return')}>
                Sales return
              </Button>
            )}
            {allowed.cancel && (
              <Button variant="danger" onClick={() => setDialog('cancel')}>
                Cancel invoice
              </Button>
            )}
            {allowed.newBill && (
              <Button onClick={() => void navigate(invoice.invoiceType === 'RETAIL' ? '/sales/pos' : '/sales/invoices/new')}>
                New bill
              </Button>
            )}
          </>
        }
      />
      <div className="flex flex-col gap-4">
        {invoice.status === 'CANCELLED' && (
          <p role="note" className="rounded-lg border border-red-200 bg-red-50 px-4 py-3 text-sm text-red-700">
            {`Cancelled: ${invoice.cancelReason ?? ''}. Stock was returned and the customer balance reversed.`}
          </p>
        )}
        <SummaryCard invoice={invoice} />
        <Card title="Items">
          <BillTable bill={invoice} />
        </Card>
        {invoice.status === 'POSTED' && <CompliancePanel invoice={invoice} />}
        <WhatsappPanel invoice={invoice} />
        <SettlementCards invoice={invoice} />
      </div>
      {dialog === 'print' && <PrintDialog invoice={invoice} onClose={close} />}
      {dialog === 'payment' && (
        <ReceivePaymentDialog
          customerId={invoice.customerId}
          invoice={{ id: invoice.id, customerName: invoice.customerName, outstanding: invoice.outstanding }}
          onClose={close}
        />
      )}
      {dialog === 'return' && <SalesReturnDialog invoice={invoice} onClose={close} />}
      {dialog === 'cancel' && <CancelInvoiceDialog invoice={invoice} onClose={close} />}
    </div>
  );
}
