import { useState } from 'react';
import { useAuth } from '../../../core/auth';
import { formatDate, formatMoney } from '../../../core/format';
import { FilterSelect, ListPage, StatusBadge, useList, useRecordDialog, type Column } from '../../../core/ui';
import { statusOptions } from '../statusOptions';
import { ORDER_STATUSES, type OrderStatus, type PurchaseOrderRow } from '../types';
import { PURCHASE_ORDERS_PATH } from './api';
import { PurchaseOrderDialog } from './PurchaseOrderDialog';

const STATUSES = statusOptions(ORDER_STATUSES);

const COLUMNS: Column<PurchaseOrderRow>[] = [
  { key: 'orderNo', header: 'Order no.', sortable: true, render: (row) => <span className="font-semibold">{row.orderNo}</span> },
  { key: 'orderDate', header: 'Date', sortable: true, render: (row) => formatDate(row.orderDate) },
  { key: 'supplier', header: 'Supplier', render: (row) => row.supplierName },
  { key: 'warehouse', header: 'Warehouse', render: (row) => row.warehouseCode },
  { key: 'estimated', header: 'Estimated', align: 'right', render: (row) => formatMoney(row.estimatedTotal) },
  { key: 'status', header: 'Status', render: (row) => <StatusBadge status={row.status} /> },
];

/** Orders placed with suppliers; goods arrive against them through purchase invoices. */
export function PurchaseOrdersPage() {
  const { can } = useAuth();
  const [status, setStatus] = useState<'' | OrderStatus>('');
  const list = useList<PurchaseOrderRow>(PURCHASE_ORDERS_PATH, { field: 'orderDate', dir: 'desc' }, { status });
  const dialog = useRecordDialog<PurchaseOrderRow>();

  return (
    <ListPage
      title="Purchase orders"
      description="Orders placed with suppliers. Receive them by entering the supplier's invoice against the order."
      list={list}
      columns={COLUMNS}
      rowKey={(row) => row.id}
      searchPlaceholder="Search order no. or supplier"
      filters={
        <FilterSelect
          label="Status"
          options={STATUSES}
          value={status}
          onChange={(next) => {
            setStatus(next);
            list.setPage(0);
          }}
        />
      }
      newLabel="New order"
      onNew={can('PURCHASE_CREATE') ? dialog.openNew : undefined}
      onRowClick={dialog.openRecord}
      emptyTitle="No purchase orders"
    >
      {dialog.record !== undefined && <PurchaseOrderDialog orderId={dialog.record?.id ?? null} onClose={dialog.close} />}
    </ListPage>
  );
}
