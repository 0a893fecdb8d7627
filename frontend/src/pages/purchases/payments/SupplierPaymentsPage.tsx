import { Plus } from 'lucide-react';
import { useState } from 'react';
import { useAuth } from '../../../core/auth';
import { EMPTY_MARK, formatDate, formatMoney } from '../../../core/format';
import { formatPaise } from '../../../core/money';
import { Button, FilterSelect, ListPage, useActiveSuppliers, type Column } from '../../../core/ui';
import type { SupplierPayment } from '../types';
import { advanceOf } from './allocation';
import { useSupplierPayments } from './api';
import { PaymentDetailDialog } from './PaymentDetailDialog';
import { PaySupplierDialog } from './PaySupplierDialog';
import { modeText } from './paymentText';

/** The part of a payment not allocated to invoices, or the empty mark. */
export function advanceText(payment: Pick<SupplierPayment, 'amount' | 'allocatedAmount'>): string {
  const advance = advanceOf(payment);
  return advance === null ? EMPTY_MARK : formatPaise(advance);
}

const COLUMNS: Column<SupplierPayment>[] = [
  { key: 'documentNo', header: 'Payment', render: (row) => <span className="font-semibold">{row.documentNo}</span> },
  { key: 'date', header: 'Date', render: (row) => formatDate(row.paymentDate) },
  { key: 'supplier', header: 'Supplier', render: (row) => row.supplierName },
  { key: 'mode', header: 'Mode', render: modeText },
  { key: 'amount', header: 'Amount', align: 'right', render: (row) => formatMoney(row.amount) },
  { key: 'advance', header: 'Advance', align: 'right', render: advanceText },
];

type OpenDialog = { kind: 'pay' } | { kind: 'detail'; id: string } | null;

/** Payments made to suppliers and the purchase invoices they settle. */
export function SupplierPaymentsPage() {
  const { can } = useAuth();
  const suppliers = useActiveSuppliers();
  const [supplierId, setSupplierId] = useState('');
  const [dialog, setDialog] = useState<OpenDialog>(null);
  const payments = useSupplierPayments(supplierId);
  const close = () => setDialog(null);
  const supplierOptions = [
    { value: '', label: 'All suppliers' },
    ...(suppliers.data ?? []).map((supplier) => ({ value: supplier.id, label: supplier.name })),
  ];

  return (
    <ListPage
      title="Supplier payments"
      description="Payments to suppliers, allocated to their purchase invoices."
      list={{ query: payments }}
      columns={COLUMNS}
      rowKey={(row) => row.id}
      filters={<FilterSelect label="Supplier" options={supplierOptions} value={supplierId} onChange={setSupplierId} />}
      actions={
        can('PAYMENT_CREATE') ? (
          <Button onClick={() => setDialog({ kind: 'pay' })}>
            <Plus aria-hidden="true" className="size-4" />
            Pay supplier
          </Button>
        ) : undefined
      }
      onRowClick={(row) => setDialog({ kind: 'detail', id: row.id })}
      emptyTitle="No supplier payments"
    >
      {dialog?.kind === 'pay' && <PaySupplierDialog onClose={close} />}
      {dialog?.kind === 'detail' && <PaymentDetailDialog id={dialog.id} onClose={close} />}
    </ListPage>
  );
}
