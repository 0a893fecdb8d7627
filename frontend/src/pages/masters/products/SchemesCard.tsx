import { Plus } from 'lucide-react';
import { useState } from 'react';
import { useAuth } from '../../../core/auth';
import { formatDate } from '../../../core/format';
import { Button, Card, DataTable, StatusBadge, useSave, type Column } from '../../../core/ui';
import { productKeys, updateScheme, useSchemes } from './api';
import { SchemeDialog } from './SchemeDialog';
import { schemeRule } from './schemeRule';
import type { Scheme } from './types';

/** Quantity schemes of one product, switched on and off rather than deleted. */
export function SchemesCard({ productId }: { productId: string }) {
  const { can } = useAuth();
  const manage = can('PRICING_MANAGE');
  const schemes = useSchemes(productId);
  const [adding, setAdding] = useState(false);
  const toggle = useSave({
    save: (scheme: Scheme) => updateScheme(productId, scheme),
    invalidate: [productKeys.schemes(productId)],
  });

  const columns: Column<Scheme>[] = [
    { key: 'name', header: 'Scheme', render: (row) => row.name },
    { key: 'rule', header: 'Rule', render: schemeRule },
    { key: 'for', header: 'For', render: (row) => row.customerType ?? 'All' },
    {
      key: 'valid',
      header: 'Valid',
      render: (row) => `${formatDate(row.validFrom)} – ${row.validTo ? formatDate(row.validTo) : 'open'}`,
    },
    {
      key: 'status',
      header: <span className="sr-only">Status</span>,
      render: (row) => <StatusBadge status={row.active ? 'ACTIVE' : 'INACTIVE'} />,
    },
  ];
  if (manage) {
    columns.push({
      key: 'actions',
      header: <span className="sr-only">Actions</span>,
      align: 'right',
      render: (row) => (
        <Button
          variant="secondary"
          size="sm"
          disabled={toggle.saving}
          onClick={() => void toggle.run({ ...row, active: !row.active })}
        >
          {row.active ? 'Disable' : 'Enable'}
        </Button>
      ),
    });
  }

  return (
    <Card
      title="Schemes"
      actions={
        manage ? (
          <Button variant="secondary" size="sm" onClick={() => setAdding(true)}>
            <Plus aria-hidden="true" className="size-4" />
            Add scheme
          </Button>
        ) : undefined
      }
    >
      <DataTable
        columns={columns}
        data={schemes.data}
        rowKey={(row) => row.id}
        isLoading={schemes.isPending}
        error={schemes.error}
        onRetry={() => void schemes.refetch()}
        emptyTitle="No schemes"
      />
      {adding && <SchemeDialog productId={productId} onClose={() => setAdding(false)} />}
    </Card>
  );
}
