import { keepPreviousData, useQuery } from '@tanstack/react-query';
import { api, type ApiError } from '../../../core/api';
import type { Paged } from '../../../core/ui';

export const NOTIFICATIONS_PATH = '/notifications';
export const NOTIFICATIONS_PAGE_SIZE = 25;

export interface Notification {
  id: string;
  type: string;
  subject: string;
  body: string;
  createdAt: string;
  readAt: string | null;
  entityType: string | null;
  entityId: string | null;
}

export type Channel = 'IN_APP' | 'EMAIL' | 'SMS' | 'WHATSAPP';
export type DeliveryStatus = 'PENDING' | 'SENT' | 'FAILED' | 'READ';
export const CHANNELS: readonly Channel[] = ['IN_APP', 'EMAIL', 'SMS', 'WHATSAPP'];
export const DELIVERY_STATUSES: readonly DeliveryStatus[] = ['PENDING', 'SENT', 'FAILED', 'READ'];

export interface LogEntry {
  id: string;
  createdAt: string;
  channel: Channel;
  type: string;
  recipient: string | null;
  userName: string | null;
  subject: string | null;
  status: DeliveryStatus;
  lastError: string | null;
  attempts: number;
}

export interface ChannelState {
  channel: Channel;
  configured: boolean;
  note: string;
}

export interface OutgoingMessage {
  channel: Exclude<Channel, 'IN_APP'>;
  recipient: string;
  subject: string | null;
  body: string;
}

/** Everything under `/notifications`, the bell's count included, refreshes after each write. */
export const notificationKeys = {
  all: [NOTIFICATIONS_PATH] as const,
  mine: (unreadOnly: boolean, page: number) => [NOTIFICATIONS_PATH, 'mine', unreadOnly, page] as const,
  log: (channel: string, status: string) => [NOTIFICATIONS_PATH, 'log', channel, status] as const,
  channels: [NOTIFICATIONS_PATH, 'channels'] as const,
};

export function useMyNotifications(unreadOnly: boolean, page: number) {
  return useQuery<Paged<Notification>, ApiError>({
    queryKey: notificationKeys.mine(unreadOnly, page),
    queryFn: async ({ signal }) =>
      (
        await api.get<Paged<Notification>>(NOTIFICATIONS_PATH, {
          params: { unread: unreadOnly, page, size: NOTIFICATIONS_PAGE_SIZE },
          signal,
        })
      ).data,
    placeholderData: keepPreviousData,
  });
}

export function useDeliveryLog(channel: string, status: string) {
  return useQuery<LogEntry[], ApiError>({
    queryKey: notificationKeys.log(channel, status),
    queryFn: async ({ signal }) => {
      const params = { ...(channel !== '' && { channel }), ...(status !== '' && { status }) };
      return (await api.get<LogEntry[]>(`${NOTIFICATIONS_PATH}/log`, { params, signal })).data;
    },
  });
}

export function useChannels() {
  return useQuery<ChannelState[], ApiError>({
    queryKey: notificationKeys.channels,
    queryFn: async ({ signal }) => (await api.get<ChannelState[]>(`${NOTIFICATIONS_PATH}/channels`, { signal })).data,
  });
}

export const markRead = async (id: string) => void (await api.post(`${NOTIFICATIONS_PATH}/${id}/read`));
export const markAllRead = async () => void (await api.post(`${NOTIFICATIONS_PATH}/read-all`));
export const runAlerts = async () => void (await api.post(`${NOTIFICATIONS_PATH}/run`));
export const retryDelivery = async (id: string) => void (await api.post(`${NOTIFICATIONS_PATH}/${id}/retry`));
export const sendMessage = async (message: OutgoingMessage) => void (await api.post(`${NOTIFICATIONS_PATH}/send`, message));

/** Where a notification leads: the record it is about, when the client has a page for it. */
export function notificationLink(notification: Pick<Notification, 'entityType' | 'entityId'>): string | null {
  switch (notification.entityType) {
    case 'report':
      return '/reports';
    case 'delivery_order':
      return '/delivery/orders';
    case 'purchase_order':
      return '/purchases/orders';
    case 'sales_invoice':
      return notification.entityId ? `/sales/invoices/${notification.entityId}` : null;
    default:
      return null;
  }
}
