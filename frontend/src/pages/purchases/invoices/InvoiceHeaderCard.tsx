import { formatDate } from '../../../core/format';
import { Card, Input, Select, TextArea, WarehouseSelect } from '../../../core/ui';
import { useOpenOrders } from '../orders/api';
import { SupplierSelect } from '../SupplierSelect';
import type { InvoiceHeader } from './invoiceRequest';

export const ORDER_HINT = 'Choosing an order fills in its pending lines';
export const BILL_TOTAL_HINT = 'Checked against the computed total when posting';

export interface InvoiceHeaderCardProps {
  header: InvoiceHeader;
  /** A new invoice (the order hint is shown). */
  isNew: boolean;
  editable: boolean;
  /** The stored invoice's own supplier, offered even when no longer active. */
  storedSupplier: { id: string; name: string } | null;
  onChange: (change: Partial<InvoiceHeader>) => void;
  onSupplierChange: (supplierId: string) => void;
  onOrderChange: (orderId: string) => void;
}

function OrderSelect({ header, isNew, editable, onOrderChange }: InvoiceHeaderCardProps) {
  const orders = useOpenOrders(header.supplierId);
  const open = orders.data ?? [];
  const linked = header.purchaseOrderId !== '' && !open.some((order) => order.id === header.purchaseOrderId);
  return (
    <Select
      label="Against purchase order"
      disabled={!editable}
      value={header.purchaseOrderId}
      hint={isNew ? ORDER_HINT : undefined}
      error={orders.error?.message}
      aria-busy={orders.isFetching || undefined}
      onChange={(event) => onOrderChange(event.target.value)}
    >
      <option value="">None</option>
      {linked && <option value={header.purchaseOrderId}>Linked order</option>}
      {open.map((order) => (
        <option key={order.id} value={order.id}>{`${order.orderNo} · ${formatDate(order.orderDate)}`}</option>
      ))}
    </Select>
  );
}

/** Who billed, where the goods go, and the supplier's own bill details. */
export function InvoiceHeaderCard(props: InvoiceHeaderCardProps) {
  const { header, editable, storedSupplier, onChange, onSupplierChange } = props;
  const disabled = !editable;
  return (
    <Card>
      <div className="grid grid-cols-1 gap-4 sm:grid-cols-2 lg:grid-cols-3">
        <SupplierSelect
          required
          withCode
          disabled={disabled}
          stored={storedSupplier}
          value={header.supplierId}
          onChange={onSupplierChange}
        />
        <WarehouseSelect
          label="Receive into warehouse"
          required
          disabled={disabled}
          value={header.warehouseId}
          onChange={(warehouseId) => onChange({ warehouseId })}
        />
        <OrderSelect {...props} />
        <Input
          label="Supplier invoice no."
          required
          disabled={disabled}
          autoComplete="off"
          value={header.supplierInvoiceNo}
          onChange={(event) => onChange({ supplierInvoiceNo: event.target.value })}
        />
        <Input
          label="Supplier invoice date"
          type="date"
          required
          disabled={disabled}
          value={header.supplierInvoiceDate}
          onChange={(event) => onChange({ supplierInvoiceDate: event.target.value })}
        />
        <Input
          label="Received on"
          type="date"
          disabled={disabled}
          value={header.receivedDate}
          onChange={(event) => onChange({ receivedDate: event.target.value })}
        />
        <Input
          label="Supplier bill total (₹)"
          inputMode="decimal"
          autoComplete="off"
          disabled={disabled}
          hint={BILL_TOTAL_HINT}
          value={header.supplierInvoiceTotal}
          onChange={(event) => onChange({ supplierInvoiceTotal: event.target.value })}
        />
        <TextArea
          label="Notes"
          className="sm:col-span-2"
          disabled={disabled}
          value={header.notes}
          onChange={(event) => onChange({ notes: event.target.value })}
        />
      </div>
    </Card>
  );
}
