import { configure, screen, waitFor, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { startApp, stopApp } from '../../test/startApp';
import { pathOf, type Answer, type ReceivedRequest } from '../../test/loopbackService';
import type { ComplianceState } from './complianceApi';

configure({ asyncUtilTimeout: 3_000 });

// The posted invoice the view shows, as the service answers it (no lines: the panel needs none).
const INVOICE = {
  id: 'i9', documentNo: 'INV/24-25/0012', invoiceType: 'WHOLESALE', status: 'POSTED', paymentStatus: 'UNPAID',
  warehouseId: 'w1', warehouseCode: 'MAIN', customerId: null, customerName: 'Asha Medicals', customerPhone: null,
  customerGstin: '29AAACK2222B1Z3', customerDlNo: null, customerAddress: null, customerState: 'Karnataka',
  customerStateCode: '29', isInterstate: true, invoiceDate: '2026-03-05', dueDate: null, notes: null,
  whatsappPreference: 'DEFAULT', version: 2, grossAmount: '60000.00', discountAmount: '0.00', taxableAmount: '60000.00',
  cgstAmount: '0.00', sgstAmount: '0.00', igstAmount: '7200.00', cessAmount: '0.00', roundOff: '0.00',
  totalAmount: '67200.00', pricesIncludeTax: false, amountPaid: '0.00', amountCredited: '0.00', outstanding: '67200.00',
  cancelReason: null, sellerSnapshot: null, items: [], payments: [], returns: [],
};

const IRN = 'ab'.repeat(32);
const saved: string[] = [];

beforeEach(() => {
  saved.length = 0;
  Object.assign(URL, { createObjectURL: () => 'blob:file', revokeObjectURL: () => {} });
  vi.spyOn(HTMLAnchorElement.prototype, 'click').mockImplementation(function (this: HTMLAnchorElement) {
    saved.push(this.download);
  });
});

afterEach(async () => {
  vi.restoreAllMocks();
  await stopApp();
});

function stateOf(extra: Partial<ComplianceState> = {}): ComplianceState {
  return {
    einvoiceApplicable: true,
    einvoiceEnabled: false,
    eInvoice: null,
    ewayBills: [],
    ewayBillRequired: true,
    ewayBillThreshold: '50000.00',
    ...extra,
  };
}

async function openPanel(first: ComplianceState, answer?: (request: ReceivedRequest) => Answer | undefined, permissions = ['SALES_VIEW', 'GST_MANAGE']) {
  let state = first;
  const started = await startApp({
    path: '/sales/invoices/i9',
    permissions,
    answer: (request) => {
      const own = answer?.(request);
      if (own) return own;
      const path = pathOf(request);
      if (path === '/sales-invoices/i9') return { body: INVOICE };
      if (path === '/sales-invoices/i9/compliance') return { body: state };
      if (path === '/sales-invoices/i9/whatsapp') return { body: [] };
      if (request.method === 'POST') return { status: 204, body: '' };
      return undefined;
    },
  });
  const panel = (await screen.findByRole('heading', { name: 'E-invoice and e-way bill' }, { timeout: 5_000 })).closest('section')!;
  const sent = (method: string, path: string) =>
    started.service.received.filter((request) => request.method === method && pathOf(request) === path);
  return { panel, sent, user: userEvent.setup(), next: (later: ComplianceState) => (state = later) };
}

describe('the e-invoice and e-way bill panel', { timeout: 20_000 }, () => {
  it('records an IRN with the trimmed number, then records its cancellation', async () => {
    const { panel, sent, user, next } = await openPanel(stateOf());
    expect(within(panel).getByText(/No IRN recorded\. E-invoicing is switched off in settings/)).toBeInTheDocument();
    expect(within(panel).getByText('needed above ₹50,000.00')).toBeInTheDocument();
    expect(within(panel).getByText('No active e-way bill.')).toBeInTheDocument();

    await user.click(within(panel).getByRole('button', { name: 'Record IRN' }));
    const dialog = screen.getByRole('dialog');
    const save = within(dialog).getByRole('button', { name: 'Save' });
    await user.type(within(dialog).getByLabelText(/IRN \(64 characters\)/), `  ${IRN.slice(1)}`);
    await user.type(within(dialog).getByLabelText(/Acknowledgement no\./), '112010036574321');
    expect(save).toBeDisabled(); // 63 characters
    await user.type(within(dialog).getByLabelText(/IRN \(64 characters\)/), 'b ');
    expect(save).toBeEnabled();
    next(stateOf({ eInvoice: { status: 'GENERATED', irn: IRN, ackNo: '112010036574321', ackDate: '2026-03-05T10:00:00Z', cancelReason: null } }));
    await user.click(save);
    await screen.findByText('IRN recorded');
    const body = sent('POST', '/sales-invoices/i9/e-invoice')[0]?.body as Record<string, unknown>;
    expect(body.irn).toBe(`${IRN.slice(1)}b`);
    expect(body).toMatchObject({ ackNo: '112010036574321', signedQrCode: null });
    expect(typeof body.ackDate).toBe('string');
    expect(await within(panel).findByText(IRN)).toBeInTheDocument();
    expect(within(panel).queryByRole('button', { name: 'Record IRN' })).not.toBeInTheDocument();

    await user.click(within(panel).getByRole('button', { name: 'Record IRN cancellation' }));
    const cancel = screen.getByRole('dialog', { name: 'IRN cancelled on the portal' });
    const confirm = within(cancel).getByRole('button', { name: 'Record cancellation' });
    expect(confirm).toBeDisabled();
    await user.type(within(cancel).getByLabelText(/Reason/), 'Wrong quantity');
    next(stateOf({ eInvoice: { status: 'CANCELLED', irn: IRN, ackNo: '112010036574321', ackDate: '2026-03-05T10:00:00Z', cancelReason: 'Wrong quantity' } }));
    await user.click(confirm);
    await screen.findByText('Cancellation recorded');
    expect(sent('POST', '/sales-invoices/i9/e-invoice/cancel')[0]?.body).toEqual({ reason: 'Wrong quantity' });
    expect(await within(panel).findByText(/· cancelled: Wrong quantity/)).toBeInTheDocument();
  });

  it('saves the e-invoice JSON under the document number even when fields are missing', async () => {
    const { panel, user } = await openPanel(stateOf(), (request) =>
      pathOf(request) === '/sales-invoices/i9/e-invoice/payload'
        ? { body: { missingFields: ['BuyerDtls.Pin', 'BuyerDtls.Loc'], payload: { Version: '1.1' } } }
        : undefined,
    );
    await user.click(within(panel).getByRole('button', { name: 'E-invoice JSON' }));
    expect(await screen.findByText('Fill in before uploading: BuyerDtls.Pin, BuyerDtls.Loc')).toBeInTheDocument();
    await waitFor(() => expect(saved).toEqual(['einvoice-INV-24-25-0012.json']));
  });

  it('says when no e-invoice applies, and records an e-way bill only with twelve digits and a distance', async () => {
    const { panel, sent, user } = await openPanel(stateOf({ einvoiceApplicable: false }));
    expect(within(panel).getByText('Not applicable: the buyer has no GSTIN.')).toBeInTheDocument();
    expect(within(panel).queryByRole('button', { name: 'E-invoice JSON' })).not.toBeInTheDocument();
    await user.click(within(panel).getByRole('button', { name: 'Prepare / record e-way bill' }));
    const dialog = screen.getByRole('dialog', { name: 'E-way bill for INV/24-25/0012' });
    const record = within(dialog).getByRole('button', { name: 'Record e-way bill' });
    await user.type(within(dialog).getByLabelText(/E-way bill no\./), '12345678901');
    await user.type(within(dialog).getByLabelText(/Distance \(km\)/), '120');
    expect(record).toBeDisabled();
    await user.type(within(dialog).getByLabelText(/E-way bill no\./), '2');
    await user.type(within(dialog).getByLabelText(/Vehicle no\./), 'MH01AB1234');
    await user.click(record);
    await screen.findByText('E-way bill recorded');
    expect(sent('POST', '/sales-invoices/i9/eway-bill')[0]?.body).toMatchObject({
      transportMode: 'ROAD',
      distanceKm: 120,
      vehicleNo: 'MH01AB1234',
      transporterId: null,
      ewbNo: '123456789012',
      validUntil: null,
    });
  });
});
