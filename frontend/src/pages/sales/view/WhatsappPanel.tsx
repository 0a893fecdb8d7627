import { useQuery } from '@tanstack/react-query';
import { useState } from 'react';
import type { ApiError } from '../../../core/api';
import { useAuth } from '../../../core/auth';
import { formatDateTime } from '../../../core/format';
import { Button, Card, Checkbox, DialogAlert, Modal, StatusBadge, useSave } from '../../../core/ui';
import { readWhatsappMessages, salesInvoiceKeys, sendWhatsapp } from '../invoices/api';
import type { SalesInvoice } from '../types';
import {
  WHATSAPP_POLL_MS,
  anyInProgress,
  latestMessage,
  resendOffered,
  whatsappSourceLabel,
  whatsappStatusLabel,
  type WhatsappMessage,
} from './whatsapp';

export const CONSENT_LABEL =
  "The customer has agreed to receive this invoice on WhatsApp (not needed if they opted in on their customer profile).";
export const UNCERTAIN_WARNING =
  'The last attempt may have reached the customer. Check with them first so they do not get it twice.';

function useWhatsappMessages(invoiceId: string) {
  return useQuery<WhatsappMessage[], ApiError>({
    queryKey: salesInvoiceKeys.whatsapp(invoiceId),
    queryFn: ({ signal }) => readWhatsappMessages(invoiceId, signal),
    // The service moves a message on by itself; follow it until it settles.
    refetchInterval: (query) => (anyInProgress(query.state.data ?? []) ? WHATSAPP_POLL_MS : false),
  });
}

function MessageRow({ message }: { message: WhatsappMessage }) {
  const recipient = message.recipient ? ` · +${message.recipient}` : '';
  return (
    <li className="flex flex-col gap-0.5 py-2 text-sm">
      <div className="flex flex-wrap items-center gap-2">
        <StatusBadge status={message.status} />
        <span>
          {`${whatsappStatusLabel(message.status)} · ${whatsappSourceLabel(message.source)}${recipient} · ${formatDateTime(message.updatedAt)}`}
        </span>
      </div>
      {message.lastError && <p className="text-xs text-red-600">{message.lastError}</p>}
    </li>
  );
}

interface SendDialogProps {
  invoice: SalesInvoice;
  resend: boolean;
  uncertain: boolean;
  onClose: () => void;
}

function SendDialog({ invoice, resend, uncertain, onClose }: SendDialogProps) {
  const [consent, setConsent] = useState(false);
  const send = useSave({
    save: (consentConfirmed: boolean) => sendWhatsapp(invoice.id, resend, consentConfirmed),
    invalidate: [salesInvoiceKeys.whatsapp(invoice.id)],
    savedText: 'Invoice queued for WhatsApp',
    failureIn: 'dialog',
    onSaved: () => {
      setConsent(false);
      onClose();
    },
  });
  const phone = invoice.customerPhone?.trim() ? invoice.customerPhone.trim() : "the customer's mobile number";
  const submit = () => void send.run(consent);
  return (
    <Modal
      open
      title={resend ? 'Resend invoice on WhatsApp' : 'Send invoice on WhatsApp'}
      onClose={() => {
        if (!send.saving) onClose();
      }}
      footer={
        <>
          <Button variant="secondary" disabled={send.saving} onClick={onClose}>
            Cancel
          </Button>
          <Button loading={send.saving} onClick={submit}>
            {resend ? 'Resend' : 'Send'}
          </Button>
        </>
      }
    >
      <DialogAlert message={send.failure} />
      <div className="flex flex-col gap-3 text-sm text-slate-700">
        <p>{`The official PDF of ${invoice.documentNo ?? ''} goes to ${phone} through your company's WhatsApp Business number.`}</p>
        {uncertain && <p className="text-amber-800">{UNCERTAIN_WARNING}</p>}
        <Checkbox label={CONSENT_LABEL} checked={consent} onChange={(event) => setConsent(event.target.checked)} />
      </div>
    </Modal>
  );
}

/** Deliveries of the invoice's PDF on WhatsApp, and sending it (again). */
export function WhatsappPanel({ invoice }: { invoice: SalesInvoice }) {
  const { can } = useAuth();
  const messages = useWhatsappMessages(invoice.id);
  const [sending, setSending] = useState(false);
  const list = messages.data ?? [];
  const resend = resendOffered(list);
  const canSend =
    can('SALES_POST') && invoice.status === 'POSTED' && messages.data !== undefined && (list.length === 0 || resend);

  return (
    <Card
      title="WhatsApp"
      actions={
        canSend ? (
          <Button size="sm" variant="secondary" onClick={() => setSending(true)}>
            {resend ? 'Resend on WhatsApp' : 'Send via WhatsApp'}
          </Button>
        ) : undefined
      }
    >
      {messages.error ? (
        <p className="text-sm text-red-600">{messages.error.message}</p>
      ) : messages.data === undefined ? (
        <p className="text-sm text-slate-500">Loading…</p>
      ) : list.length === 0 ? (
        <p className="text-sm text-slate-600">Not sent on WhatsApp.</p>
      ) : (
        <ul className="divide-y divide-slate-100">
          {list.map((message) => (
            <MessageRow key={message.id} message={message} />
          ))}
        </ul>
      )}
      {sending && (
        <SendDialog
          invoice={invoice}
          resend={resend}
          uncertain={latestMessage(list)?.status === 'UNCERTAIN'}
          onClose={() => setSending(false)}
        />
      )}
    </Card>
  );
}
