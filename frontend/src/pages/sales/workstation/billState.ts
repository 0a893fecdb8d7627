import { newHeader, type EditorHeader, type EditorLine } from '../salesRequest';
import type { InvoiceType } from '../types';
import { addOrIncrement, movedSelection, selectionAfterRemoval, stepQuantity, targetLine } from './lineOperations';
import { newCounterPayment, type CounterPayment } from './payment';

/** The bill on the counter screen; it lives only until it is posted or cleared. */
export interface BillState {
  header: EditorHeader;
  lines: EditorLine[];
  /** −1: the last line. */
  selected: number;
  payment: CounterPayment;
  /** One key per bill: a retried post of this bill is the same bill to the service. */
  idempotencyKey: string;
}

export type BillAction =
  | { type: 'add'; line: EditorLine }
  | { type: 'changeLine'; index: number; change: Partial<EditorLine> }
  | { type: 'remove'; index: number }
  | { type: 'removeTarget' }
  | { type: 'select'; index: number }
  | { type: 'moveSelection'; delta: number }
  | { type: 'stepTarget'; delta: number }
  | { type: 'changeHeader'; change: Partial<EditorHeader> }
  | { type: 'setType'; invoiceType: InvoiceType }
  | { type: 'changePayment'; change: Partial<CounterPayment> }
  /** The key comes from the caller, so that the reducer stays pure. */
  | { type: 'clear'; idempotencyKey: string; invoiceDate: string };

export function freshBill(idempotencyKey: string, invoiceDate: string): BillState {
  return { header: newHeader('RETAIL', invoiceDate), lines: [], selected: -1, payment: newCounterPayment(), idempotencyKey };
}

function removeLine(state: BillState, index: number): BillState {
  if (index < 0 || index >= state.lines.length) return state;
  const lines = state.lines.filter((_, at) => at !== index);
  return { ...state, lines, selected: selectionAfterRemoval(state.selected, lines.length) };
}

export function billReducer(state: BillState, action: BillAction): BillState {
  switch (action.type) {
    case 'add': {
      const { lines, index } = addOrIncrement(state.lines, action.line);
      return { ...state, lines, selected: index };
    }
    case 'changeLine':
      return { ...state, lines: state.lines.map((line, at) => (at === action.index ? { ...line, ...action.change } : line)) };
    case 'remove':
      return removeLine(state, action.index);
    case 'removeTarget':
      return removeLine(state, targetLine(state.selected, state.lines.length));
    case 'select':
      return { ...state, selected: action.index };
    case 'moveSelection':
      return { ...state, selected: movedSelection(state.selected, state.lines.length, action.delta) };
    case 'stepTarget': {
      const target = targetLine(state.selected, state.lines.length);
      if (target === -1) return state;
      return {
        ...state,
        lines: state.lines.map((line, at) => (at === target ? { ...line, quantity: stepQuantity(line.quantity, action.delta) } : line)),
      };
    }
    case 'changeHeader':
      return { ...state, header: { ...state.header, ...action.change } };
    case 'setType':
      // A customer belongs to wholesale bills; a switch either way starts without one.
      return { ...state, header: { ...state.header, invoiceType: action.invoiceType, customerId: '' } };
    case 'changePayment':
      return { ...state, payment: { ...state.payment, ...action.change } };
    case 'clear': {
      const header = { ...newHeader(state.header.invoiceType, action.invoiceDate), warehouseId: state.header.warehouseId };
      const payment = { ...state.payment, received: '', reference: '' };
      return { header, lines: [], selected: -1, payment, idempotencyKey: action.idempotencyKey };
    }
  }
}
