import { useQueryClient } from '@tanstack/react-query';
import { HandCoins } from 'lucide-react';
import { useState } from 'react';
import { useNavigate } from 'react-router';
import { useAuth } from '../../../core/auth';
import { EMPTY_MARK, formatDate, formatMoney } from '../../../core/format';
import { Button, Card, DataTable, ErrorState, LoadingState, PageHeader, Select, type Column } from '../../../core/ui';
import { useActiveCustomers } from '../../../core/pickers';
import { customerAccountKeys, useCustomerOutstanding, type OutstandingInvoice } from '../accounts/api';
import { ReceivePaymentDialog } from '../payment';
import { CustomerBalancesCard } from './CustomerBalancesCard';
import { CustomerFigures } from './CustomerFigures';
import { StatementCard } from './StatementCard';

const UNPAID_COLUMNS: Column<OutstandingInvoice>[] = [
  { key: 'documentNo', header: 'Invoice', render: (row) => <span className="font-semibold">{row.documentNo}</span> },
  { key: 'date', header: 'Date', render: (row) => formatDate(row.invoiceDate) },
  { key: 'dueDate', header: 'Due date', render: (row) => formatDate(row.dueDate) },
  {
    key: 'overdue',
    header: 'Overdue',
    render: (row) => ((row.daysOverdue ?? 0) > 0 ? <span className="text-red-600">{`${row.daysOverdue} days`}</span> : EMPTY_MARK),
  },
  { key: 'total', header: 'Total', align: 'right', render: (row) => formatMoney(row.totalAmount) },
  {
    key: 'due',
    header: 'Due',
    align: 'right',
    render: (row) => <span className="font-semibold">{formatMoney(row.outstanding)}</span>,
  },
];

/** One customer's credit position, unpaid invoices and account statement. */
export function CustomerAccountsPage() {
  const { can } = useAuth();
  const navigate = useNavigate();
  const queryClient = useQueryClient();
  const customers = useActiveCustomers();
  const [customerId, setCustomerId] = useState('');
  const [receiving, setReceiving] = useState(false);
  const outstanding = useCustomerOutstanding(customerId);

  const closeReceipt = () => {
    setReceiving(false);
    // Whether or not a receipt was saved, the figures on screen may be older than the dialog's.
    void queryClient.invalidateQueries({ queryKey: customerAccountKeys.outstanding(customerId) });
    void queryClient.invalidateQueries({ queryKey: customerAccountKeys.statement(customerId) });
  };

  return (
    <>
      <PageHeader
        title="Customer accounts"
        description="Who owes what: every customer with a balance, then a customer's unpaid invoices, credit position and statement."
        actions={
          customerId !== '' && can('RECEIPT_CREATE') ? (
            <Button onClick={() => setReceiving(true)}>
              <HandCoins aria-hidden="true" className="size-4" />
              Receive payment
            </Button>
          ) : undefined
        }
      />
      <div className="flex flex-col gap-4">
        <Card>
          <div className="max-w-sm">
            <Select label="Customer" value={customerId} onChange={(event) => setCustomerId(event.target.value)}>
              <option value="">All customers with a balance</option>
              {(customers.data ?? []).map((customer) => (
                <option key={customer.id} value={customer.id}>{`${customer.name} (${customer.code})`}</option>
              ))}
            </Select>
          </div>
        </Card>
        {customerId === '' && <CustomerBalancesCard onOpen={(row) => setCustomerId(row.customerId)} />}
        {customerId !== '' && (
          <>
            {outstanding.error ? (
              <ErrorState error={outstanding.error} onRetry={() => void outstanding.refetch()} />
            ) : outstanding.data === undefined ? (
              <LoadingState />
            ) : (
              <>
                <CustomerFigures outstanding={outstanding.data} />
                <Card title="Unpaid invoices">
                  <DataTable
                    columns={UNPAID_COLUMNS}
                    data={outstanding.data.invoices}
                    rowKey={(row) => row.id}
                    onRowClick={(row) => void navigate(`/sales/invoices/${row.id}`)}
                    emptyTitle="Nothing outstanding"
                  />
                </Card>
              </>
            )}
            {/* Keyed by customer: another customer's rows must not linger while theirs load. */}
            <StatementCard key={customerId} customerId={customerId} />
          </>
        )}
      </div>
      {receiving && <ReceivePaymentDialog customerId={customerId} onClose={closeReceipt} />}
    </>
  );
}
