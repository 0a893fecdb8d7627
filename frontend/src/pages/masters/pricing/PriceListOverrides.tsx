import { useQuery, useQueryClient } from '@tanstack/react-query';
import { Plus } from 'lucide-react';
import { useState } from 'react';
import { api, type ApiError } from '../../../core/api';
import { Button, Card, ErrorState, LoadingState, useApiMutation } from '../../../core/ui';
import { signedAdjustment } from './numbers';
import { RateDialog } from './RateDialog';
import { RatesTable } from './RatesTable';
import { PRICE_LISTS_KEY, priceListItemsKey, type PriceList, type ProductRate } from './types';

/** The product overrides of one price list. */
export function PriceListOverrides({ list, manage }: { list: PriceList; manage: boolean }) {
  const itemsKey = priceListItemsKey(list.id);
  const path = `/price-lists/${list.id}/items`;
  const queryClient = useQueryClient();
  const items = useQuery<ProductRate[], ApiError>({
    queryKey: itemsKey,
    queryFn: async ({ signal }) => (await api.get<ProductRate[]>(path, { signal })).data,
  });
  // The list's override count changes with its items.
  const remove = useApiMutation([itemsKey, PRICE_LISTS_KEY]);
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
          onRemove={(id) => remove.mutate({ method: 'DELETE', url: `${path}/${id}` })}
        />
      )}
      {adding && (
        <RateDialog
          title={`Add rate to ${list.name}`}
          path={path}
          refreshKey={itemsKey}
          onClose={() => setAdding(false)}
          onSaved={() => void queryClient.invalidateQueries({ queryKey: PRICE_LISTS_KEY })}
        />
      )}
    </Card>
  );
}
