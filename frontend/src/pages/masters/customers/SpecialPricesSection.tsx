import { useQuery } from '@tanstack/react-query';
import { Plus } from 'lucide-react';
import { useState } from 'react';
import { api, type ApiError } from '../../../core/api';
import { useAuth } from '../../../core/auth';
import { Button, Card, ErrorState, LoadingState, useApiMutation } from '../../../core/ui';
import { RateDialog } from '../pricing/RateDialog';
import { RatesTable } from '../pricing/RatesTable';
import type { ProductRate } from '../pricing/types';
import { CUSTOMERS_PATH, customerPricesKey } from './types';

/** The customer's own product rates, which come before any price list. */
export function SpecialPricesSection({ customerId }: { customerId: string }) {
  const { can } = useAuth();
  // The service lets only pricing managers add or remove special prices.
  const manage = can('PRICING_MANAGE');
  const path = `${CUSTOMERS_PATH}/${customerId}/prices`;
  const pricesKey = customerPricesKey(customerId);
  const prices = useQuery<ProductRate[], ApiError>({
    queryKey: pricesKey,
    queryFn: async ({ signal }) => (await api.get<ProductRate[]>(path, { signal })).data,
  });
  const remove = useApiMutation([pricesKey]);
  const [adding, setAdding] = useState(false);

  return (
    <Card
      title="Special prices"
      actions={
        manage ? (
          <Button variant="secondary" size="sm" onClick={() => setAdding(true)}>
            <Plus aria-hidden="true" className="size-4" />
            Add price
          </Button>
        ) : undefined
      }
    >
      {prices.error ? (
        <ErrorState error={prices.error} onRetry={() => void prices.refetch()} />
      ) : prices.data === undefined ? (
        <LoadingState />
      ) : (
        <RatesTable
          rows={prices.data}
          canEdit={manage}
          onRemove={(id) => remove.mutate({ method: 'DELETE', url: `${path}/${id}` })}
        />
      )}
      {adding && <RateDialog title="Special price" path={path} refreshKey={pricesKey} onClose={() => setAdding(false)} />}
    </Card>
  );
}
