import { asText, isAboveZero, trimmedOrNull } from '../../../core/money';
import type { OrderStatus, PurchaseOrder } from '../types';

/** One order line as typed; quantities are in the product's purchase pack. */
export interface OrderLineInput {
  productId: string;
  productName: string;
  quantity: string;
  freeQuantity: string;
  rate: string;
  /** What posted invoices have received against a stored line; blank on a new line. */
  receivedQuantity: string;
}

export interface OrderInput {
  supplierId: string;
  warehouseId: string;
  expectedDate: string;
  notes: string;
  version: number | string | null;
  lines: OrderLineInput[];
}

export interface OrderRequest {
  warehouseId: string;
  supplierId: string;
  expectedDate: string | null;
  notes: string | null;
  version?: number | string;
  items: Array<{ productId: string; quantity: string; freeQuantity: string | null; rate: string | null }>;
}

export const newOrder = (): OrderInput => ({ supplierId: '', warehouseId: '', expectedDate: '', notes: '', version: null, lines: [] });

export function orderInput(order: PurchaseOrder): OrderInput {
  return {
    supplierId: asText(order.supplierId),
    warehouseId: asText(order.warehouseId),
    expectedDate: asText(order.expectedDate),
    notes: asText(order.notes),
    version: order.version,
    lines: order.items.map((item) => ({
      productId: item.productId,
      productName: item.productName,
      quantity: asText(item.quantity),
      freeQuantity: asText(item.freeQuantity),
      rate: asText(item.rate),
      receivedQuantity: asText(item.receivedQuantity),
    })),
  };
}

export const newOrderLine = (product: { id: string; name: string }): OrderLineInput => ({
  productId: product.id,
  productName: product.name,
  quantity: '1',
  freeQuantity: '',
  rate: '',
  receivedQuantity: '',
});

/** "Save" needs a supplier, a warehouse, and lines whose quantities are numbers above zero. */
export function canSaveOrder(input: OrderInput): boolean {
  return (
    input.supplierId !== '' &&
    input.warehouseId !== '' &&
    input.lines.length > 0 &&
    input.lines.every((line) => isAboveZero(line.quantity))
  );
}

export function toOrderRequest(input: OrderInput): OrderRequest {
  return {
    warehouseId: input.warehouseId,
    supplierId: input.supplierId,
    expectedDate: trimmedOrNull(input.expectedDate),
    notes: trimmedOrNull(input.notes),
    ...(input.version !== null && { version: input.version }),
    items: input.lines.map((line) => ({
      productId: line.productId,
      quantity: line.quantity.trim(),
      freeQuantity: trimmedOrNull(line.freeQuantity),
      rate: trimmedOrNull(line.rate),
    })),
  };
}

/** The footer actions an order offers, in the order they are shown. */
export type OrderButton = 'approve' | 'cancel' | 'closeShort' | 'close' | 'save';

export function orderButtons(status: OrderStatus | null, can: { create: boolean; post: boolean }): OrderButton[] {
  const stored = status !== null;
  const buttons: OrderButton[] = [];
  if (can.post && status === 'DRAFT') buttons.push('approve');
  if (can.post && (status === 'DRAFT' || status === 'APPROVED')) buttons.push('cancel');
  if (can.post && status === 'PARTIALLY_RECEIVED') buttons.push('closeShort');
  buttons.push('close');
  if (can.create && (!stored || status === 'DRAFT')) buttons.push('save');
  return buttons;
}

/** Editable while new or a draft, for a user who may create orders. */
export const orderEditable = (status: OrderStatus | null, canCreate: boolean) => canCreate && (status === null || status === 'DRAFT');
