import {
  divideRounded,
  exactUnits,
  formatThousandths,
  MONEY_SCALE,
  QUANTITY_SCALE,
  rescale,
  roundToRupee,
  thousandthsOf,
  toUnitsOrZero,
  unitsToPlainText,
} from '../../../core/money';
import { amountProblem } from '../../../core/validate';
import { trimmedOrNull } from '../salesRequest';
import type { InvoiceLine, PaymentMode } from '../types';

/** What the user typed for one invoice line; the quantity counts packs of the line's own pack. */
export interface ReturnLineInput {
  quantity: string;
  resaleable: boolean;
  inspectionNote: string;
}

export const emptyReturnLine = (): ReturnLineInput => ({ quantity: '', resaleable: false, inspectionNote: '' });

export interface SalesReturnItem {
  salesInvoiceItemId: string;
  baseQuantity: string;
  resaleable: boolean;
  inspectionNote: string | null;
}

export interface SalesReturnRequest {
  salesInvoiceId: string;
  reason: string;
  refundMode: PaymentMode | null;
  items: SalesReturnItem[];
}

/** Base units issued on the line: charged and free. */
const issuedThousandths = (line: InvoiceLine) => thousandthsOf(line.baseQuantity) + thousandthsOf(line.freeBaseQuantity);

/** Base units sold (charged and free) less those already returned, in thousandths. */
export function returnableThousandths(line: InvoiceLine): bigint {
  return issuedThousandths(line) - thousandthsOf(line.returnedBaseQuantity);
}

// Base units in one pack of the line, as the ratio base ÷ packs; a line with no readable pack
// count is counted in base units.
function packRatio(line: InvoiceLine): { base: bigint; packs: bigint } {
  const base = thousandthsOf(line.baseQuantity);
  const packs = thousandthsOf(line.quantity);
  return base > 0n && packs > 0n ? { base, packs } : { base: 1n, packs: 1n };
}

/** Base units (thousandths) as packs of the line, to three decimals. */
export function packsOf(line: InvoiceLine, baseThousandths: bigint): bigint {
  const { base, packs } = packRatio(line);
  return divideRounded(baseThousandths * packs, base);
}

/** Typed packs as base units of the line, as the service's decimal text; null when unreadable. */
export function baseOfPacks(line: InvoiceLine, typed: string): string | null {
  const units = exactUnits(typed.trim());
  if (units === null) return null;
  const { base, packs } = packRatio(line);
  return unitsToPlainText(rescale(divideRounded(units * base, packs), 18, QUANTITY_SCALE), QUANTITY_SCALE);
}

/** "10 Strip": a quantity in the line's own pack. */
export const packText = (line: InvoiceLine, packThousandths: bigint) =>
  `${formatThousandths(packThousandths)} ${line.packingLabel ?? ''}`.trim();

/** What is wrong with the packs typed for a line; null when they can be returned. */
export function returnProblem(line: InvoiceLine, typed: string): string | null {
  if (typed.trim() === '') return null;
  const most = packsOf(line, returnableThousandths(line));
  const problem = amountProblem(typed, { scale: QUANTITY_SCALE, max: unitsToPlainText(most, QUANTITY_SCALE) });
  return problem === null ? null : problem.startsWith('Must be at most') ? `${problem} ${line.packingLabel ?? ''}`.trim() : problem;
}

const isReturning = (line: InvoiceLine, input: ReturnLineInput | undefined) =>
  input !== undefined && input.quantity.trim() !== '' && returnProblem(line, input.quantity) === null;

/**
 * The credit the return is expected to give, in paise: each line's total in proportion to the
 * base units taken back (free goods count as issued), rounded to the rupee as a note of its own.
 * The credit note the service issues states the exact figure.
 */
export function expectedCredit(lines: readonly InvoiceLine[], inputs: readonly ReturnLineInput[]): bigint {
  let credit = 0n;
  lines.forEach((line, index) => {
    const input = inputs[index];
    if (!isReturning(line, input)) return;
    const issued = issuedThousandths(line);
    if (issued <= 0n) return;
    const before = thousandthsOf(line.returnedBaseQuantity);
    const taken = thousandthsOf(baseOfPacks(line, input!.quantity));
    const total = toUnitsOrZero(line.lineTotal, MONEY_SCALE);
    // The slice after the earlier returns, so the slices of a line add up to it exactly.
    credit += divideRounded(total * (before + taken), issued) - divideRounded(total * before, issued);
  });
  return roundToRupee(credit).rounded;
}

/**
 * Whether the return can be sent: a reason, at least one line returned, no line beyond what it
 * has left or below zero, and a refund mode for a walk-in buyer (who has no balance to credit).
 */
export function canRecordReturn(
  reason: string,
  lines: readonly InvoiceLine[],
  inputs: readonly ReturnLineInput[],
  refundMode: PaymentMode | '',
  walkIn: boolean,
): boolean {
  if (reason.trim() === '') return false;
  if (lines.some((line, index) => returnProblem(line, inputs[index]?.quantity ?? '') !== null)) return false;
  if (!lines.some((line, index) => isReturning(line, inputs[index]))) return false;
  return !(walkIn && refundMode === '');
}

export function toSalesReturnRequest(
  invoiceId: string,
  lines: readonly InvoiceLine[],
  inputs: readonly ReturnLineInput[],
  reason: string,
  refundMode: PaymentMode | '',
): SalesReturnRequest {
  const items: SalesReturnItem[] = [];
  lines.forEach((line, index) => {
    const input = inputs[index];
    const baseQuantity = input === undefined ? null : baseOfPacks(line, input.quantity);
    if (input === undefined || !isReturning(line, input) || line.id === undefined || baseQuantity === null) return;
    items.push({
      salesInvoiceItemId: line.id,
      baseQuantity,
      resaleable: input.resaleable,
      inspectionNote: trimmedOrNull(input.inspectionNote),
    });
  });
  return { salesInvoiceId: invoiceId, reason: reason.trim(), refundMode: refundMode === '' ? null : refundMode, items };
}
