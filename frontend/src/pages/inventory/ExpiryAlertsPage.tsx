import { RefreshCw } from 'lucide-react';
import { useState } from 'react';
import { useAuth } from '../../core/auth';
import { formatDate, formatQuantity } from '../../core/format';
import { Badge, Button, FilterSelect, ListPage, useSave, type Column } from '../../core/ui';
import { acknowledgeAlert, inventoryKeys, refreshAlerts, useExpiryAlerts } from './api';
import { firstUnderscoreText } from './codes';
import type { AlertStatus, ExpiryAlert } from './types';

const STATUS_OPTIONS = [
  { value: 'OPEN', label: 'Open' },
  { value: 'ACKNOWLEDGED', label: 'Acknowledged' },
  { value: 'RESOLVED', label: 'Resolved' },
] as const satisfies ReadonlyArray<{ value: AlertStatus; label: string }>;


/** Expired and near-expiry batches with stock, as the service raised them. */
export function ExpiryAlertsPage() {
  const { can } = useAuth();
  const [status, setStatus] = useState<AlertStatus>('OPEN');
  const alerts = useExpiryAlerts(status);
  const refresh = useSave({ save: refreshAlerts, invalidate: [inventoryKeys.alerts], savedText: 'Expiry alerts refreshed' });
  const acknowledge = useSave({ save: acknowledgeAlert, invalidate: [inventoryKeys.alerts], savedText: 'Alert acknowledged' });
  const mayAcknowledge = can('BATCH_MANAGE');

  const columns: Column<ExpiryAlert>[] = [
    {
      key: 'alertType',
      header: 'Alert',
      render: (row) => <Badge tone={row.alertType === 'EXPIRED' ? 'red' : 'amber'}>{firstUnderscoreText(row.alertType)}</Badge>,
    },
    { key: 'product', header: 'Product', render: (row) => <span className="font-semibold">{row.productName}</span> },
    { key: 'batch', header: 'Batch', render: (row) => row.batchNo },
    { key: 'warehouse', header: 'Warehouse', render: (row) => row.warehouse },
    { key: 'expiry', header: 'Expiry', render: (row) => formatDate(row.expiryDate) },
    { key: 'daysLeft', header: 'Days left', align: 'right', render: (row) => (row.daysLeft === null ? '—' : String(row.daysLeft)) },
    { key: 'quantity', header: 'Qty', align: 'right', render: (row) => formatQuantity(row.quantity) },
    {
      key: 'actions',
      header: '',
      render: (row) =>
        row.status === 'OPEN' && mayAcknowledge ? (
          <Button variant="ghost" size="sm" disabled={acknowledge.saving} onClick={() => void acknowledge.run(row.id)}>
            Acknowledge
          </Button>
        ) : null,
    },
  ];

  return (
    <ListPage
      title="Expiry alerts"
      description="Batches with stock that are expired or within the near-expiry window (setting inventory.near_expiry_days, default 90). Refreshed nightly."
      list={{ query: alerts }}
      columns={columns}
      rowKey={(row) => row.id}
      actions={
        <Button variant="secondary" loading={refresh.saving} onClick={() => void refresh.run(undefined)}>
          <RefreshCw aria-hidden="true" className="size-4" />
          Refresh now
        </Button>
      }
      filters={<FilterSelect label="Alert status" options={STATUS_OPTIONS} value={status} onChange={setStatus} />}
      emptyTitle="No expiry alerts"
    />
  );
}
