import { queryOptions, useQuery, type QueryKey } from '@tanstack/react-query';
import { api, saveRecord, type ApiError } from '../../../core/api';
import type { PriceList, ProductRate, TaxCategory, TaxProfile } from './types';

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

/** Sets how GST treats the profile's supplies; refused when the profile changed since it was read. */
export async function setTaxCategory(profile: TaxProfile, taxCategory: TaxCategory): Promise<void> {
  await api.patch(`${TAX_PROFILES_PATH}/${profile.id}`, { taxCategory, version: profile.version });
}

export function usePriceLists() {
  return useQuery<PriceList[], ApiError>({
    queryKey: priceListKeys.all,
    queryFn: async ({ signal }) => (await api.get<PriceList[]>(PRICE_LISTS_PATH, { signal })).data,
  });
}

export function savePriceList(existing: PriceList | null, body: unknown): Promise<void> {
  return saveRecord<void>(PRICE_LISTS_PATH, existing?.id, body);
}

/** Product rates kept under one path: a price list's overrides or a customer's special prices. */
export function rateCollection(path: string, key: QueryKey) {
  return {
    key,
    query: queryOptions<ProductRate[], ApiError>({
      queryKey: key,
      queryFn: async ({ signal }) => (await api.get<ProductRate[]>(path, { signal })).data,
    }),
    add: async (body: unknown): Promise<void> => {
      await api.post(path, body);
    },
    remove: async (rateId: string): Promise<void> => {
      await api.delete(`${path}/${rateId}`);
    },
  };
}

export const priceListItems = (listId: string) =>
  rateCollection(`${PRICE_LISTS_PATH}/${listId}/items`, priceListKeys.items(listId));
