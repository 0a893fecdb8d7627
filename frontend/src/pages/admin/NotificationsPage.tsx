import { useState } from 'react';
import { Link } from 'react-router';
import { useAuth } from '../../core/auth';
import { codeText, EMPTY_MARK, formatDateTime } from '../../core/format';
import { Badge, Button, Card, DataTable, FilterSelect, PageHeader, StatusBadge, useSave, type Column } from '../../core/ui';
import {
  CHANNELS,
  DELIVERY_STATUSES,
  markAllRead,
  markRead,
  notificationKeys,
  notificationLink,
  retryDelivery,
  runAlerts,
  useChannels,
  useDeliveryLog,
  useMyNotifications,
  type LogEntry,
  type Notification,
} from './notifications/api';
import { SendMessageDialog } from './notifications/SendMessageDialog';

export const DONE_TEXT = 'Done';

const invalidate = [notificationKeys.all];

function Message({ notification }: { notification: Notification }) {
  const link = notificationLink(notification);
  const read = notification.readAt !== null;
  return (
    <div className={read ? 'text-slate-500' : 'text-ink'}>
      {link === null ? (
        <p className="font-semibold">{notification.subject}</p>
      ) : (
        <Link to={link} className="font-semibold hover:underline">
          {notification.subject}
        </Link>
      )}
      {notification.body !== '' && <p className="text-xs">{notification.body}</p>}
    </div>
  );
}

function MyNotifications() {
  const [unreadOnly, setUnreadOnly] = useState(false);
  const [page, setPage] = useState(0);
  const list = useMyNotifications(unreadOnly, page);
  const readOne = useSave({ save: markRead, invalidate });
  const readAll = useSave({ save: markAllRead, invalidate });

  const columns: Column<Notification>[] = [
    { key: 'createdAt', header: 'When', render: (row) => formatDateTime(row.createdAt) },
    {
      key: 'type',
      header: 'Type',
      render: (row) => <Badge tone={row.readAt === null ? 'amber' : 'slate'}>{codeText(row.type).toLowerCase()}</Badge>,
    },
    { key: 'message', header: 'Message', render: (row) => <Message notification={row} /> },
    {
      key: 'actions',
      header: <span className="sr-only">Actions</span>,
      align: 'right',
      render: (row) =>
        row.readAt === null ? (
          <Button variant="ghost" size="sm" disabled={readOne.saving} onClick={() => void readOne.run(row.id)}>
            Mark read
          </Button>
        ) : null,
    },
  ];

  return (
    <Card
      title="My notifications"
      bodyClassName="p-0"
      actions={
        <>
          <Button
            variant="ghost"
            size="sm"
            onClick={() => {
              setUnreadOnly(!unreadOnly);
              setPage(0);
            }}
          >
            {unreadOnly ? 'Show all' : 'Unread only'}
          </Button>
          <Button variant="secondary" size="sm" loading={readAll.saving} onClick={() => void readAll.run(undefined)}>
            Mark all read
          </Button>
        </>
      }
    >
      <DataTable
        columns={columns}
        data={list.data}
        rowKey={(row) => row.id}
        isLoading={list.isPending}
        error={list.error}
        onRetry={() => void list.refetch()}
        onPage={setPage}
        emptyTitle={unreadOnly ? 'No unread notifications' : 'No notifications yet'}
      />
    </Card>
  );
}

function Channels({ onSend }: { onSend: () => void }) {
  const channels = useChannels();
  const run = useSave({ save: runAlerts, invalidate, savedText: DONE_TEXT });
  return (
    <Card
      title="Channels"
      actions={
        <>
          <Button variant="secondary" size="sm" loading={run.saving} onClick={() => void run.run(undefined)}>
            Run alerts now
          </Button>
          <Button size="sm" onClick={onSend}>
            Send message
          </Button>
        </>
      }
    >
      <ul className="grid gap-2 text-sm">
        <li>
          <Badge tone="green">IN APP</Badge> always on
        </li>
        {(channels.data ?? []).map((channel) => (
          <li key={channel.channel}>
            <Badge tone={channel.configured ? 'green' : 'slate'}>{codeText(channel.channel)}</Badge> {channel.note}
          </li>
        ))}
      </ul>
    </Card>
  );
}

function DeliveryLog() {
  const [channel, setChannel] = useState('');
  const [status, setStatus] = useState('');
  const log = useDeliveryLog(channel, status);
  const retry = useSave({ save: retryDelivery, invalidate, savedText: DONE_TEXT });
  const columns: Column<LogEntry>[] = [
    { key: 'createdAt', header: 'Created', render: (row) => formatDateTime(row.createdAt) },
    { key: 'channel', header: 'Channel', render: (row) => codeText(row.channel) },
    { key: 'type', header: 'Type', render: (row) => codeText(row.type) },
    { key: 'to', header: 'To', render: (row) => row.recipient ?? row.userName ?? EMPTY_MARK },
    { key: 'subject', header: 'Subject', render: (row) => row.subject ?? EMPTY_MARK },
    {
      key: 'status',
      header: 'Status',
      render: (row) => (
        <div>
          <StatusBadge status={row.status} />
          {row.lastError !== null && <p className="mt-1 text-xs text-red-600">{row.lastError}</p>}
        </div>
      ),
    },
    { key: 'attempts', header: 'Attempts', align: 'right', render: (row) => row.attempts },
    {
      key: 'actions',
      header: <span className="sr-only">Actions</span>,
      align: 'right',
      render: (row) =>
        row.status === 'FAILED' && row.channel !== 'IN_APP' ? (
          <Button variant="ghost" size="sm" disabled={retry.saving} onClick={() => void retry.run(row.id)}>
            Retry
          </Button>
        ) : null,
    },
  ];
  return (
    <Card
      title="Delivery log"
      bodyClassName="p-0"
      actions={
        <>
          <FilterSelect
            label="Channel filter"
            options={[{ value: '', label: 'All channels' }, ...CHANNELS.map((value) => ({ value, label: value }))]}
            value={channel}
            onChange={setChannel}
          />
          <FilterSelect
            label="Status filter"
            options={[{ value: '', label: 'All statuses' }, ...DELIVERY_STATUSES.map((value) => ({ value, label: value }))]}
            value={status}
            onChange={setStatus}
          />
        </>
      }
    >
      <DataTable
        columns={columns}
        data={log.data}
        rowKey={(row) => row.id}
        isLoading={log.isPending}
        error={log.error}
        onRetry={() => void log.refetch()}
        emptyTitle="Nothing logged"
      />
    </Card>
  );
}

type Tab = 'mine' | 'log';

/** The user's notifications and, for administrators, the delivery log with its channels. */
export function NotificationsPage() {
  const { can } = useAuth();
  const admin = can('SETTINGS_MANAGE');
  const [tab, setTab] = useState<Tab>('mine');
  const [sending, setSending] = useState(false);
  const shown: Tab = admin ? tab : 'mine';
  return (
    <>
      <PageHeader
        title="Notifications"
        description="Alerts for expiry, low stock, dues, purchases and deliveries, generated daily and on events."
      />
      {admin && (
        <div className="mb-4 flex gap-2" role="group" aria-label="Notification views">
          <Button variant={tab === 'mine' ? 'primary' : 'secondary'} aria-pressed={tab === 'mine'} onClick={() => setTab('mine')}>
            My notifications
          </Button>
          <Button variant={tab === 'log' ? 'primary' : 'secondary'} aria-pressed={tab === 'log'} onClick={() => setTab('log')}>
            Delivery log
          </Button>
        </div>
      )}
      {shown === 'mine' ? (
        <MyNotifications />
      ) : (
        <div className="grid gap-4">
          <Channels onSend={() => setSending(true)} />
          <DeliveryLog />
        </div>
      )}
      {sending && <SendMessageDialog onClose={() => setSending(false)} />}
    </>
  );
}
