import { api } from './client';

/**
 * Saves a master record: POST to the collection for a new one, PUT to the record for an existing
 * one (whose body carries the version it was read at). Resolves with the service's answer.
 */
export async function saveRecord<Answer = unknown>(collection: string, existingId: string | undefined, body: unknown): Promise<Answer> {
  const response =
    existingId === undefined
      ? await api.post<Answer>(collection, body)
      : await api.put<Answer>(`${collection}/${existingId}`, body);
  return response.data;
}
