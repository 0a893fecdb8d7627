/** An IRN is 64 hexadecimal characters once trimmed. */
export const isIrn = (text: string) => /^[0-9a-fA-F]{64}$/.test(text.trim());

/** An e-way bill number is exactly twelve digits. */
export const isEwayBillNo = (text: string) => /^\d{12}$/.test(text);

/** The current local date and time to the minute, as a datetime-local field holds it. */
export function localMinute(now: Date = new Date()): string {
  const local = new Date(now.getTime() - now.getTimezoneOffset() * 60_000);
  return local.toISOString().slice(0, 16);
}

/** A datetime-local value as the instant in ISO form (UTC); blank is null. */
export function instantOf(local: string): string | null {
  if (local.trim() === '') return null;
  const moment = new Date(local);
  return Number.isNaN(moment.getTime()) ? null : moment.toISOString();
}

/** The toast for a payload the service could not fill completely, or null. */
export function missingFieldsText(missing: readonly string[]): string | null {
  return missing.length === 0 ? null : `Fill in before uploading: ${missing.join(', ')}`;
}

export const blankToNull = (text: string) => (text.trim() === '' ? null : text.trim());
