// Test support: the sales registers inside the whole client, against a loopback service that
// answers the registers' reads with the records below.
import userEvent from '@testing-library/user-event';
import { afterEach, beforeEach, vi } from 'vitest';
import { startApp, stopApp } from '../../../test/startApp';
import type { Answer, ReceivedRequest } from '../../../test/loopbackService';
import { answerReads, pathOf } from '../testFixtures';
import type { Receipt, SalesInvoiceRow, SalesReturn, StatementEntry } from './types';

/** The registers open on the current month: the tests' "now" is 4 January 2027. */
export const JANUARY_2027 = { from: '2027-01-01', to: '2027-01-31' } as const;

/** Runs the file's tests on 4 January 2027, and stops the app after each. */
export function onFourthOfJanuary2027() {
  beforeEach(() => {
    vi.useFakeTimers({ toFake: ['Date'], now: new Date('2027-01-04T06:00:00Z') });
  });
  afterEach(async () => {
    vi.useRealTimers();
    await stopApp();
  });
}

export const paged = <Item>(items: Item[], page = 0, totalPages = 1, totalItems = items.length) => ({ items, page, totalPages, totalItems });

export function invoiceRow(extra: Partial<SalesInvoiceRow> = {}): SalesInvoiceRow {
  return {
    id: 'i1',
    documentNo: 'INV-1',
    invoiceDate: '2026-03-05',
    customerName: 'Asha Medicals',
    invoiceType: 'WHOLESALE',
    totalAmount: '1000.00',
    outstanding: '0.00',
    status: 'POSTED',
    paymentStatus: 'PAID',
    ...extra,
  };
}

export const RECEIPTS: Receipt[] = [
  {
    id: 'r1',
    documentNo: 'RC-1',
    receiptDate: '2026-03-06',
    customerId: 'c1',
    customerName: 'Asha Medicals',
    mode: 'UPI',
    referenceNo: 'UTR991',
    amount: '1000.00',
    allocatedAmount: '600.00',
  },
  {
    id: 'r2',
    documentNo: 'RC-2',
    receiptDate: '2026-03-07',
    customerId: null,
    customerName: null,
    mode: 'CASH',
    referenceNo: null,
    amount: '250.00',
    allocatedAmount: '250.00',
  },
];

export const RECEIPT_DETAIL: Receipt = {
  ...RECEIPTS[0]!,
  allocations: [{ salesInvoiceId: 'i8', invoiceNo: 'INV-8', invoiceDate: '2026-02-01', amount: '600.00' }],
};

export const RETURNS: SalesReturn[] = [
  {
    id: 's1',
    documentNo: 'SR-1',
    creditNoteNo: 'CN-1',
    returnDate: '2026-03-08',
    invoiceNo: 'INV-9',
    customerName: 'Asha Medicals',
    reason: 'Damaged',
    totalAmount: '236.00',
    appliedToInvoice: '200.00',
    refundAmount: '36.00',
    refundMode: 'CASH',
  },
  {
    id: 's2',
    documentNo: 'SR-2',
    creditNoteNo: 'CN-2',
    returnDate: '2026-03-09',
    invoiceNo: 'INV-7',
    customerName: 'Bharat Chemists',
    reason: 'Near expiry',
    totalAmount: '118.00',
    appliedToInvoice: '118.00',
    refundAmount: '0.00',
    refundMode: null,
  },
];

export const OUTSTANDING = {
  customerId: 'c1',
  balance: '1600.00',
  creditLimit: '5000.00',
  creditDays: 30,
  creditAvailable: '3400.00',
  unallocatedReceipts: '400.00',
  invoices: [
    { id: 'i8', documentNo: 'INV-8', invoiceDate: '2026-02-01', dueDate: '2026-03-03', daysOverdue: 12, totalAmount: '600.00', outstanding: '600.00' },
    { id: 'i9', documentNo: 'INV-9', invoiceDate: '2026-03-05', dueDate: '2026-04-04', daysOverdue: 0, totalAmount: '1000.00', outstanding: '1000.00' },
  ],
};

export const STATEMENT: StatementEntry[] = [
  { id: 'v1', entryDate: '2026-02-01', entryType: 'SALES_INVOICE', documentNo: 'INV-8', debit: '600.00', credit: '0.00', balance: '600.00' },
  { id: 'v2', entryDate: '2026-03-06', entryType: 'RECEIPT', documentNo: 'RC-1', debit: '0.00', credit: '1000.00', balance: '-400.00' },
];

export type Override = (request: ReceivedRequest) => Answer | undefined;

/** The client at `path`, the registers' reads answered; `override` answers first. */
export async function openRegister(path: string, permissions: string[], override?: Override) {
  const started = await startApp({
    path,
    permissions,
    answer: (request) => {
      const overridden = override?.(request);
      if (overridden) return overridden;
      const route = `${request.method} ${pathOf(request)}`;
      if (route === 'GET /receipts') return { status: 200, body: paged(RECEIPTS) };
      if (route === 'GET /receipts/r1') return { status: 200, body: RECEIPT_DETAIL };
      if (route === 'GET /sales-returns') return { status: 200, body: paged(RETURNS) };
      if (route === 'GET /customers/c1/outstanding') return { status: 200, body: OUTSTANDING };
      if (route === 'GET /customers/c1/ledger') return { status: 200, body: paged(STATEMENT) };
      return answerReads(request);
    },
  });
  const sent = (method: string, path: string) =>
    started.service.received.filter((request) => request.method === method && pathOf(request) === path);
  return { ...started, user: userEvent.setup(), sent };
}
