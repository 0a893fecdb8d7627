import { toUnits, unitsToPlainText } from '../../core/money';

/** The tax period (yyyy-mm) of an instant, by the UTC calendar. */
export function currentPeriod(now: Date = new Date()): string {
  return now.toISOString().slice(0, 7);
}

/** The first and last day of a tax period written yyyy-mm. */
export function monthRange(period: string): { from: string; to: string } {
  const [year = 0, month = 1] = period.split('-').map((part) => Number.parseInt(part, 10));
  // Day 0 of the next month is the last day of this one.
  const days = new Date(Date.UTC(year, month, 0)).getUTCDate();
  return { from: `${period}-01`, to: `${period}-${String(days).padStart(2, '0')}` };
}

/** Saves `data` as a JSON file (indented by two spaces) under `fileName`. */
export function downloadJson(fileName: string, data: unknown): void {
  downloadText(fileName, JSON.stringify(data, null, 2));
}

/** Saves JSON text exactly as received: the portal's files keep their figures' digits. */
export function downloadText(fileName: string, text: string): void {
  const url = URL.createObjectURL(new Blob([text], { type: 'application/json' }));
  const link = document.createElement('a');
  link.href = url;
  link.download = fileName;
  document.body.append(link);
  link.click();
  link.remove();
  setTimeout(() => URL.revokeObjectURL(url), 10_000);
}

/** A document number as part of a file name: "INV/24-25/0012" → "INV-24-25-0012". */
export const fileSafe = (documentNo: string) => documentNo.replaceAll('/', '-');

/** "12.000" → "12%", "2.500" → "2.5%". */
export function rateText(rate: string | number): string {
  const units = toUnits(rate, 3);
  return units === null ? String(rate) : `${unitsToPlainText(units, 3)}%`;
}

/** A quantity as a plain number: "30.000" → "30". */
export function plainQuantity(quantity: string | number): string {
  const units = toUnits(quantity, 3);
  return units === null ? String(quantity) : unitsToPlainText(units, 3);
}
