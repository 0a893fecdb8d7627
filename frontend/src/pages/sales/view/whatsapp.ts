/** One delivery of an invoice's PDF over WhatsApp, as the service tracks it. */
export interface WhatsappMessage {
  id: string;
  status: string;
  source: string;
  recipient: string | null;
  updatedAt: string;
  lastError: string | null;
}

const STATUS_LABELS: Readonly<Record<string, string>> = {
  QUEUED: 'Queued',
  SENDING: 'Sending',
  ACCEPTED: 'Accepted by WhatsApp',
  SENT: 'Sent',
  DELIVERED: 'Delivered',
  READ: 'Read',
  FAILED: 'Failed',
  UNCERTAIN: 'Not confirmed',
  SKIPPED: 'Not sent automatically',
};

/** A status the client does not know yet shows as the service named it. */
export const whatsappStatusLabel = (status: string) => STATUS_LABELS[status] ?? status;

export function whatsappSourceLabel(source: string): string {
  if (source === 'AUTO') return 'automatic';
  if (source === 'RESEND') return 'resend';
  return 'manual';
}

// States after which the service may still change the message on its own.
const IN_PROGRESS = new Set(['QUEUED', 'SENDING', 'ACCEPTED', 'SENT']);
const RESENDABLE = new Set(['FAILED', 'UNCERTAIN', 'SKIPPED']);

export const WHATSAPP_POLL_MS = 5_000;

export const anyInProgress = (messages: readonly WhatsappMessage[]) => messages.some((message) => IN_PROGRESS.has(message.status));

/** The service lists the latest message first. */
export const latestMessage = (messages: readonly WhatsappMessage[]): WhatsappMessage | null => messages[0] ?? null;

export function resendOffered(messages: readonly WhatsappMessage[]): boolean {
  const latest = latestMessage(messages);
  return latest !== null && RESENDABLE.has(latest.status);
}
