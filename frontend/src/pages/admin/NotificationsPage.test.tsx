import { configure, screen, waitFor, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { afterEach, describe, expect, it } from 'vitest';
import { pathOf, writesTo, type ReceivedRequest } from '../../test/loopbackService';
import { startApp, stopApp } from '../../test/startApp';
import { notificationLink, type LogEntry, type Notification } from './notifications/api';

afterEach(stopApp);

const writes = (service: Parameters<typeof writesTo>[0]) =>
  writesTo(service).map((request) => `${request.method} ${request.path}`);
configure({ asyncUtilTimeout: 3_000 });

const note = (id: string, overrides: Partial<Notification>): Notification => ({
  id,
  type: 'LOW_STOCK',
  subject: `Subject ${id}`,
  body: '',
  createdAt: '2027-01-15T09:00:00.000Z',
  readAt: null,
  entityType: null,
  entityId: null,
  ...overrides,
});

const NOTES = [
  note('n1', { type: 'LOW_STOCK', subject: 'Paracetamol is low', entityType: 'report', entityId: 'stock-summary' }),
  note('n2', { type: 'DUES', subject: 'Invoice without id', entityType: 'sales_invoice' }),
  note('n3', { subject: 'Old one', readAt: '2027-01-15T10:00:00.000Z' }),
];

const LOG: LogEntry[] = [
  { id: 'l1', createdAt: '2027-01-15T09:00:00.000Z', channel: 'IN_APP', type: 'EXPIRY', recipient: null, userName: 'Asha Rao', subject: 'Batch B1', status: 'FAILED', lastError: null, attempts: 1 },
  { id: 'l2', createdAt: '2027-01-15T09:05:00.000Z', channel: 'EMAIL', type: 'MESSAGE', recipient: 'a@b.in', userName: 'Asha Rao', subject: null, status: 'FAILED', lastError: '550 mailbox unavailable', attempts: 8 },
];

function answers(request: ReceivedRequest) {
  const route = `${request.method} ${pathOf(request)}`;
  if (route === 'GET /notifications') {
    const unread = request.query.unread === 'true';
    const items = unread ? NOTES.filter((n) => n.readAt === null) : NOTES;
    return { status: 200, body: { items, page: Number(request.query.page), totalPages: 5, totalItems: 120 } };
  }
  if (route === 'GET /notifications/log') return { status: 200, body: request.query.channel === 'SMS' ? [] : LOG };
  if (route === 'GET /notifications/channels')
    return {
      status: 200,
      body: [
        { channel: 'EMAIL', configured: true, note: 'Sent through the service mail server' },
        { channel: 'SMS', configured: false, note: 'No SMS gateway is set up' },
      ],
    };
  if (request.method === 'POST') return { status: request.path.endsWith('/send') ? 201 : 204, body: '' };
  return undefined;
}

describe('notification links', () => {
  it.each([
    [{ entityType: 'report', entityId: null }, '/reports'],
    [{ entityType: 'delivery_order', entityId: 'd1' }, '/delivery/orders'],
    [{ entityType: 'purchase_order', entityId: 'p1' }, '/purchases/orders'],
    [{ entityType: 'sales_invoice', entityId: 'i9' }, '/sales/invoices/i9'],
    [{ entityType: 'sales_invoice', entityId: null }, null],
    [{ entityType: 'purchase_invoice', entityId: 'x' }, null],
  ])('%o leads to %s', (notification, link) => {
    expect(notificationLink(notification)).toBe(link);
  });
});

describe('notifications page', () => {
  it('lists my notifications, links what it can, and marks them read', async () => {
    const { service } = await startApp({ path: '/notifications', permissions: ['NOTIFICATION_VIEW'], answer: answers });
    expect(await screen.findByRole('link', { name: 'Paracetamol is low' })).toHaveAttribute('href', '/reports');
    expect(screen.getByText('Invoice without id').closest('a')).toBeNull();
    expect(screen.getAllByText('low stock')).toHaveLength(2);
    expect(screen.queryByRole('button', { name: 'Delivery log' })).not.toBeInTheDocument();
    expect(screen.getAllByRole('button', { name: 'Mark read' })).toHaveLength(2);

    // From page 3, "Unread only" goes back to the first page.
    await userEvent.click(screen.getByRole('button', { name: /next page/i }));
    await userEvent.click(screen.getByRole('button', { name: /next page/i }));
    await userEvent.click(screen.getByRole('button', { name: 'Unread only' }));
    await waitFor(() =>
      expect(service.received.at(-1)?.path).toMatch(/^\/notifications\?unread=true&page=0&size=25$/),
    );
    expect(await screen.findByRole('button', { name: 'Show all' })).toBeInTheDocument();

    await userEvent.click(screen.getAllByRole('button', { name: 'Mark read' })[0]!);
    await waitFor(() => expect(writes(service)).toContain('POST /notifications/n1/read'));
    await userEvent.click(screen.getByRole('button', { name: 'Mark all read' }));
    await waitFor(() => expect(writes(service)).toContain('POST /notifications/read-all'));
  });

  it('gives administrators the delivery log, retries only what may be retried, and sends a message', async () => {
    const { service } = await startApp({ path: '/notifications', permissions: ['SETTINGS_MANAGE'], answer: answers });
    await userEvent.click(await screen.findByRole('button', { name: 'Delivery log' }));
    expect(await screen.findByText('No SMS gateway is set up')).toBeInTheDocument();
    expect(screen.getByText('always on')).toBeInTheDocument();
    const table = await screen.findByRole('table');
    expect(within(table).getByText('550 mailbox unavailable')).toBeInTheDocument();
    // The failed in-app entry offers no retry; the failed e-mail does.
    expect(within(table).getAllByRole('button', { name: 'Retry' })).toHaveLength(1);
    await userEvent.click(within(table).getByRole('button', { name: 'Retry' }));
    await waitFor(() => expect(writes(service)).toContain('POST /notifications/l2/retry'));
    await userEvent.selectOptions(screen.getByRole('combobox', { name: 'Channel filter' }), 'SMS');
    expect(await screen.findByText('Nothing logged')).toBeInTheDocument();

    await userEvent.click(screen.getByRole('button', { name: 'Send message' }));
    const dialog = await screen.findByRole('dialog', { name: 'Send message' });
    const send = within(dialog).getByRole('button', { name: 'Send' });
    await userEvent.type(within(dialog).getByLabelText(/Email address/), '   ');
    await userEvent.type(within(dialog).getByLabelText(/Message/), 'Hello');
    expect(send).toBeDisabled();
    await userEvent.selectOptions(within(dialog).getByLabelText('Channel'), 'WHATSAPP');
    expect(within(dialog).queryByLabelText('Subject')).not.toBeInTheDocument();
    await userEvent.type(within(dialog).getByLabelText(/Mobile number/), '98200 12345');
    await userEvent.click(send);
    expect(await screen.findByText('Message queued')).toBeInTheDocument();
    const sent = service.received.find((request) => request.path === '/notifications/send');
    expect(sent?.body).toEqual({ channel: 'WHATSAPP', recipient: '98200 12345', subject: null, body: 'Hello' });
  });
});
