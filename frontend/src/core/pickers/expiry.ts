/** Days before its expiry that a batch counts as near expiry (the service's default window). */
export const NEAR_EXPIRY_DAYS = 90;

const DAY_MS = 86_400_000;

/** Whole days from `today` to `expiryDate` (both YYYY-MM-DD); negative once expired. */
export function daysToExpiry(expiryDate: string, today: string): number {
  return Math.round((Date.parse(`${expiryDate}T00:00:00Z`) - Date.parse(`${today}T00:00:00Z`)) / DAY_MS);
}

/**
 * What a batch choice says about a batch's expiry: "expired", "expires today", "expires in 23 days"
 * within the near-expiry window; null for a batch with time to spare or no readable date.
 */
export function expiryNote(expiryDate: string | null, today: string): string | null {
  if (expiryDate === null) return null;
  const days = daysToExpiry(expiryDate, today);
  if (Number.isNaN(days) || days > NEAR_EXPIRY_DAYS) return null;
  if (days < 0) return 'expired';
  if (days === 0) return 'expires today';
  return days === 1 ? 'expires in 1 day' : `expires in ${days} days`;
}

/** A batch past its expiry day can no longer be sold. */
export const isExpired = (expiryDate: string | null, today: string): boolean =>
  expiryDate !== null && daysToExpiry(expiryDate, today) < 0;
