import { counterPaper, printHtml, provisionalSlipDocument, readWorkstationPrintPrefs, type PaperFormat } from '../../print';
import { recordSlip, slipCount, type OfflineDraft } from '../../offline';

/** The counter's own paper, else a receipt roll: slips are handed over at the counter. */
export function slipPaper(): PaperFormat {
  return counterPaper(readWorkstationPrintPrefs(), 'THERMAL_80');
}

export function slipDocument(draft: OfflineDraft, companyName: string, format: PaperFormat): string {
  return provisionalSlipDocument(draft, companyName, format, slipCount(draft.id) + 1);
}

export function printingFailedText(failure: unknown): string {
  const message = failure instanceof Error ? failure.message : String(failure);
  return `Printing failed: ${message}. The draft is unchanged.`;
}

/**
 * Prints the next copy of the draft's slip and records it. Rejects only when printing failed; a
 * print that could not be recorded still counts as printed.
 */
export async function printSlip(draft: OfflineDraft, companyName: string, format: PaperFormat): Promise<void> {
  await printHtml(slipDocument(draft, companyName, format));
  await recordSlip(draft.id).catch(() => undefined);
}
