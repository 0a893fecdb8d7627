// The small build of the schema library: this module is part of the entry.
import { z } from 'zod/mini';
import * as protectedStorage from '../storage/store';
import { LAST_SESSION_KEY } from '../storage/keys';
import type { SessionTenant, SessionUser } from './types';

export interface StoredSession {
  user: SessionUser;
  tenant: SessionTenant;
}

// Only what the offline frame relies on is checked; everything else is kept as it was received.
const storedSessionSchema = z.object({
  user: z.looseObject({
    id: z.string(),
    fullName: z.string(),
    roles: z.array(z.string()),
    permissions: z.array(z.string()),
    owner: z.boolean(),
  }),
  tenant: z.looseObject({ code: z.string(), name: z.string() }),
});

/** The last session received, or null when there is none or it cannot be read. */
export function readLastSession(): StoredSession | null {
  const text = protectedStorage.get(LAST_SESSION_KEY);
  if (text === null) return null;
  try {
    const parsed = storedSessionSchema.safeParse(JSON.parse(text));
    return parsed.success ? (parsed.data as StoredSession) : null;
  } catch {
    return null;
  }
}

export function writeLastSession(session: StoredSession): void {
  protectedStorage.set(LAST_SESSION_KEY, JSON.stringify({ user: session.user, tenant: session.tenant })).catch(() => undefined);
}

export function removeLastSession(): void {
  protectedStorage.remove(LAST_SESSION_KEY).catch(() => undefined);
}
