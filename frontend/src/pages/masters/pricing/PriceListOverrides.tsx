import { useQuery } from '@tanstack/react-query';
import { Plus } from 'lucide-react';
import { useState } from 'react';
import { Button, Card, ErrorState, LoadingState, useSave } from '../../../core/ui';
import { priceListItems, priceListKeys } from './api';
import { signedAdjustment } from './numbers';
import { RateDialog } from './RateDialog';
import { RatesTable } from './RatesTable';
import type { PriceList } from './types';

/** The product overrides of one price list. */
export function PriceListOverrides({ list, manage }: { list: PriceList; manage: boolean }) {
  const collection = priceListItems(list.id);
  const items = useQuery(collection.query);
  // The list's override count changes with its items.
  const changed = [collection.key, priceListKeys.all];
  const remove = useSave({ save: collection.remove, invalidate: changed });
  const [adding, setAdding] = useState(false);

  return (
    <Card
      title={`${list.name}: product overrides`}
      actions={
        manage ? (
          <Button variant="secondary" size="sm" onClick={() => setAdding(true)}>
            <Plus aria-hidden="true" className="size-4" />
            Add rate
          </Button>
        ) : undefined
      }
    >
      <p className="mb-3 text-sm text-slate-600">
        Products without an override are priced at {list.basis} {signedAdjustment(list.adjustmentPct)}% (never above MRP).
      </p>
      {items.error ? (
        <ErrorState error={items.error} />
      ) : items.data === undefined ? (
        <LoadingState />
      ) : (
        <RatesTable
          rows={items.data}
          canEdit={manage}
          onRemove={(id) => void remove.run(id)}
        />
      )}
      {adding && (
        <RateDialog
          title={`Add rate to ${list.name}`}
          save={collection.add}
          invalidate={changed}
          onClose={() => setAdding(false)}
        />
      )}
    </Card>
  );
}
