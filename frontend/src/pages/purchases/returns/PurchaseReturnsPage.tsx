import { PackageX } from 'lucide-react';
import { useState } from 'react';
import { useAuth } from '../../../core/auth';
import { formatDate, formatMoney } from '../../../core/format';
import { Button, ListPage, type Column } from '../../../core/ui';
import type { PurchaseReturn } from '../types';
import { usePurchaseReturns } from './api';
import { ClaimExpiredStockDialog } from './ClaimExpiredStockDialog';
import { PurchaseReturnDetailDialog } from './PurchaseReturnDetailDialog';

const COLUMNS: Column<PurchaseReturn>[] = [
  { key: 'documentNo', header: 'Return no.', render: (row) => <span className="font-semibold">{row.documentNo}</span> },
  { key: 'date', header: 'Date', render: (row) => formatDate(row.returnDate) },
  { key: 'purchase', header: 'Purchase', render: (row) => row.purchaseInvoiceNo },
  { key: 'supplier', header: 'Supplier', render: (row) => row.supplierName },
  { key: 'reason', header: 'Reason', render: (row) => row.reason },
  { key: 'value', header: 'Value', align: 'right', render: (row) => formatMoney(row.totalAmount) },
];

type OpenDialog = { kind: 'detail'; id: string } | { kind: 'claim' } | null;

/** Goods sent back to suppliers; each return is recorded from its posted purchase invoice. */
export function PurchaseReturnsPage() {
  const { can } = useAuth();
  const returns = usePurchaseReturns();
  const [dialog, setDialog] = useState<OpenDialog>(null);
  const close = () => setDialog(null);

  return (
    <ListPage
      title="Purchase returns"
      description="Goods sent back to suppliers. Record a return from the posted purchase invoice."
      list={{ query: returns }}
      columns={COLUMNS}
      rowKey={(row) => row.id}
      actions={
        can('PURCHASE_RETURN') ? (
          <Button variant="secondary" onClick={() => setDialog({ kind: 'claim' })}>
            <PackageX aria-hidden="true" className="size-4" />
            Claim expired stock
          </Button>
        ) : undefined
      }
      onRowClick={(row) => setDialog({ kind: 'detail', id: row.id })}
      emptyTitle="No purchase returns"
    >
      {dialog?.kind === 'detail' && <PurchaseReturnDetailDialog id={dialog.id} onClose={close} />}
      {dialog?.kind === 'claim' && <ClaimExpiredStockDialog onClose={close} />}
    </ListPage>
  );
}
