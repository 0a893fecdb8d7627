import type { BatchPick } from '../../core/pickers';
import { exactUnits, isAboveZero } from '../../core/money';

/** A line of the transfer and adjustment dialogs: one batch and the quantity typed for it. */
export interface DocumentLine extends BatchPick {
  quantity: string;
}

/** A batch picked again leaves its old line and goes to the end with a blank quantity. */
export function withPicked(lines: DocumentLine[], pick: BatchPick): DocumentLine[] {
  return [...lines.filter((line) => line.batchId !== pick.batchId), { ...pick, quantity: '' }];
}

export function withQuantity(lines: DocumentLine[], index: number, quantity: string): DocumentLine[] {
  return lines.map((line, at) => (at === index ? { ...line, quantity } : line));
}

export const without = <T>(lines: T[], index: number): T[] => lines.filter((_, at) => at !== index);

export const sameWarehouses = (from: string, to: string) => from !== '' && from === to;

/** "Create": two different warehouses and every quantity a number above zero. */
export function transferReady(from: string, to: string, lines: DocumentLine[]): boolean {
  return from !== '' && to !== '' && from !== to && lines.length > 0 && lines.every((line) => isAboveZero(line.quantity));
}

/** A change of stock: a number, not zero (negative removes stock). */
export function isChange(text: string): boolean {
  const units = exactUnits(text.trim());
  return units !== null && units !== 0n;
}

/** "Post" of a correction: warehouse, reason and at least one line, each with a non-zero change. */
export function adjustmentReady(warehouseId: string, reason: string, lines: DocumentLine[]): boolean {
  return warehouseId !== '' && reason.trim() !== '' && lines.length > 0 && lines.every((line) => isChange(line.quantity));
}

/** A product line of opening stock, as typed. */
export interface OpeningLine {
  productId: string;
  productName: string;
  batchNo: string;
  expiryDate: string;
  mrp: string;
  unitCost: string;
  quantity: string;
}

export function openingReady(warehouseId: string, reason: string, lines: OpeningLine[]): boolean {
  return (
    warehouseId !== '' &&
    reason.trim() !== '' &&
    lines.length > 0 &&
    lines.every((line) => line.batchNo.trim() !== '' && line.expiryDate !== '' && line.mrp.trim() !== '' && isAboveZero(line.quantity))
  );
}

/** The opening-stock request's line: texts as typed (trimmed), blanks as null. */
export function openingItem(line: OpeningLine) {
  const cost = line.unitCost.trim();
  return {
    productId: line.productId,
    batchNo: line.batchNo.trim(),
    mfgDate: null,
    expiryDate: line.expiryDate,
    mrp: line.mrp.trim(),
    unitCost: cost === '' ? null : cost,
    quantity: line.quantity.trim(),
  };
}
