import { useQuery } from '@tanstack/react-query';
import { Plus } from 'lucide-react';
import { useState } from 'react';
import { useAuth } from '../../../core/auth';
import { Button, Card, ErrorState, LoadingState, useSave } from '../../../core/ui';
import { RateDialog } from '../pricing/RateDialog';
import { RatesTable } from '../pricing/RatesTable';
import { specialPrices } from './api';

/** The customer's own product rates, which come before any price list. */
export function SpecialPricesSection({ customerId }: { customerId: string }) {
  const { can } = useAuth();
  // The service lets only pricing managers add or remove special prices.
  const manage = can('PRICING_MANAGE');
  const collection = specialPrices(customerId);
  const prices = useQuery(collection.query);
  const changed = [collection.key];
  const remove = useSave({ save: collection.remove, invalidate: changed });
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
          onRemove={(id) => void remove.run(id)}
        />
      )}
      {adding && (
        <RateDialog
          title="Special price"
          save={collection.add}
          invalidate={changed}
          onClose={() => setAdding(false)}
        />
      )}
    </Card>
  );
}
