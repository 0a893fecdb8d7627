import { Plus } from 'lucide-react';
import { useState } from 'react';
import { useAuth } from '../../../core/auth';
import { EMPTY_MARK, formatDate } from '../../../core/format';
import { Button, Card, DataTable, ErrorState, LoadingState, PageHeader, StatusBadge, type Column } from '../../../core/ui';
import { plainNumber } from './numbers';
import { TaxCategoryControl } from './TaxCategoryControl';
import { TaxRateDialog } from './TaxRateDialog';
import { useTaxProfiles } from './api';
import type { TaxProfile, TaxRate } from './types';

const percent = (value: number | string) => `${plainNumber(value)}%`;

function rateColumns(profile: TaxProfile): Column<TaxRate>[] {
  return [
    { key: 'from', header: 'From', render: (row) => formatDate(row.effectiveFrom) },
    { key: 'to', header: 'To', render: (row) => (row.effectiveTo === null ? 'Open' : formatDate(row.effectiveTo)) },
    { key: 'igst', header: 'IGST', align: 'right', render: (row) => percent(row.igstRate) },
    { key: 'cgst', header: 'CGST', align: 'right', render: (row) => percent(row.cgstRate) },
    { key: 'sgst', header: 'SGST', align: 'right', render: (row) => percent(row.sgstRate) },
    { key: 'cess', header: 'Cess', align: 'right', render: (row) => percent(row.cessRate) },
    { key: 'notification', header: 'Notification', render: (row) => row.notificationRef || EMPTY_MARK },
    {
      key: 'current',
      header: <span className="sr-only">Current</span>,
      render: (row) => (profile.currentRate !== null && row.id === profile.currentRate.id ? <StatusBadge status="ACTIVE" /> : null),
    },
  ];
}

/** GST tax profiles with their effective-dated rates. */
export function TaxProfilesPage() {
  const { can } = useAuth();
  const profiles = useTaxProfiles();
  const [scheduling, setScheduling] = useState<TaxProfile | null>(null);

  return (
    <>
      <PageHeader
        title="GST tax profiles"
        description="Products reference a tax profile; rates are effective-dated so past documents keep the rate they were issued with. Verify rates against current GST notifications."
      />
      {profiles.error ? (
        <ErrorState error={profiles.error} onRetry={() => void profiles.refetch()} />
      ) : profiles.data === undefined ? (
        <LoadingState />
      ) : (
        <div className="flex flex-col gap-4">
          {profiles.data.map((profile) => (
            <Card
              key={profile.id}
              title={
                <>
                  {profile.name} <span className="font-normal text-slate-500">({profile.code})</span>
                </>
              }
              actions={
                <>
                  <TaxCategoryControl profile={profile} manage={can('TAX_MANAGE')} />
                  {can('TAX_MANAGE') && (
                    <Button variant="secondary" size="sm" onClick={() => setScheduling(profile)}>
                      <Plus aria-hidden="true" className="size-4" />
                      New rate
                    </Button>
                  )}
                </>
              }
            >
              <DataTable columns={rateColumns(profile)} data={profile.rates} rowKey={(row) => row.id} />
            </Card>
          ))}
        </div>
      )}
      {scheduling !== null && <TaxRateDialog key={scheduling.id} profile={scheduling} onClose={() => setScheduling(null)} />}
    </>
  );
}
