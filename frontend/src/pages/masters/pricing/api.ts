import { useQuery } from '@tanstack/react-query';
import { api, type ApiError } from '../../../core/api';
import type { PriceList, ProductRate, TaxProfile } from './types';

const TAX_PROFILES_PATH = '/tax-profiles';
const PRICE_LISTS_PATH = '/price-lists';

export const taxProfileKeys = {
  /** The profiles with their rates: one plain list. */
  all: ['tax-profiles'] as const,
};

export const priceListKeys = {
  /** Every price list with its override count. */
  all: ['price-lists'] as const,
  items: (listId: string) => ['price-list-items', listId] as const,
};

export function useTaxProfiles() {
  return useQuery<TaxProfile[], ApiError>({
    queryKey: taxProfileKeys.all,
    queryFn: async ({ signal }) => (await api.get<TaxProfile[]>(TAX_PROFILES_PATH, { signal })).data,
  });
}

/** Schedules a new rate; the service closes the current one the day before it starts. */
export async function addTaxRate(profileId: string, body: unknown): Promise<void> {
  await api.post(`${TAX_PROFILES_PATH}/${profileId}/rates`, body);
}

export function usePriceLists() {
  return useQuery<PriceList[], ApiError>({
    queryKey: priceListKeys.all,
    queryFn: async ({ signal }) => (await api.get<PriceList[]>(PRICE_LISTS_PATH, { signal })).data,
  });
}

/** POST for a new list, PUT (with its version in the body) for an existing one. */
export async function savePriceList(existing: PriceList | null, body: unknown): Promise<void> {
  if (existing === null) await api.post(PRICE_LISTS_PATH, body);
  else await api.put(`${PRICE_LISTS_PATH}/${existing.id}`, body);
}

const itemsPath = (listId: string) => `${PRICE_LISTS_PATH}/${listId}/items`;

export function usePriceListItems(listId: string) {
  return useQuery<ProductRate[], ApiError>({
    queryKey: priceListKeys.items(listId),
    queryFn: async ({ signal }) => (await api.get<ProductRate[]>(itemsPath(listId), { signal })).data,
  });
}

export async function addPriceListItem(listId: string, body: unknown): Promise<void> {
  await api.post(itemsPath(listId), body);
}

export async function removePriceListItem(listId: string, itemId: string): Promise<void> {
  await api.delete(`${itemsPath(listId)}/${itemId}`);
}
