import { configure, screen, waitFor, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { startApp, stopApp } from '../../test/startApp';
import { pathOf, type Answer, type ReceivedRequest } from '../../test/loopbackService';
import type { Gstr1, Gstr3b } from './api';

configure({ asyncUtilTimeout: 3_000 });

const item = (rate: string, taxableValue: string, cgst: string) => ({ rate, taxableValue, igst: '0.00', cgst, sgst: cgst, cess: '0.00' });

const GSTR1: Gstr1 = {
  b2b: [
    {
      documentNo: 'INV/HO/25-26/000007',
      documentDate: '2026-03-05',
      originalInvoiceNo: null,
      partyName: 'Shree Medicals',
      gstin: '27AAACS1111A1Z5',
      placeOfSupply: '27-Maharashtra',
      value: '1589.00',
      items: [item('5.000', '300.00', '7.50'), item('12.000', '700.00', '42.00'), item('18.000', '400.00', '36.00')],
    },
  ],
  b2cl: [],
  b2cs: [],
  cdnr: [],
  cdnur: [],
  nilExempt: [{ supplyType: 'INTRAB2B', nilRated: '50.00', exempt: '0.00', nonGst: '0.00' }],
  hsn: [{ ...item('12.000', '700.00', '42.00'), hsn: '', uqc: 'TBS', quantity: '70.000', totalValue: '784.00' }],
  documents: [{ nature: 'Invoices for outward supply', series: 'INV/HO/25-26', fromNo: 'INV/HO/25-26/000001', toNo: 'INV/HO/25-26/000009', total: 9, cancelled: 1 }],
};

const GSTR3B: Gstr3b = {
  outwardTaxable: { taxableValue: '1400.00', igst: '0.00', cgst: '85.50', sgst: '85.50', cess: '0.00' },
  outwardNilRated: { taxableValue: '50.00' },
  eligibleItc: { igst: '0.00', cgst: '40.00', sgst: '40.00', cess: '0.00' },
  netBeforeSetOff: { igst: '0.00', cgst: '45.50', sgst: '45.50', cess: '0.00' },
  setOffNote: 'Input tax credit set off as the law orders it.',
  interStateUnregistered: [{ placeOfSupply: '29-Karnataka', taxableValue: '500.00' }],
};

const saved: Array<{ name: string; text: string }> = [];

beforeEach(() => {
  vi.useFakeTimers({ toFake: ['Date'] });
  vi.setSystemTime(new Date('2026-03-20T10:00:00Z'));
  saved.length = 0;
  let lastBlob: Blob | undefined;
  Object.assign(URL, {
    createObjectURL: (blob: Blob) => {
      lastBlob = blob;
      return 'blob:file';
    },
    revokeObjectURL: () => {},
  });
  vi.spyOn(HTMLAnchorElement.prototype, 'click').mockImplementation(function (this: HTMLAnchorElement) {
    const name = this.download;
    void lastBlob?.text().then((text) => saved.push({ name, text }));
  });
});

afterEach(async () => {
  vi.useRealTimers();
  vi.restoreAllMocks();
  await stopApp();
});

async function openPage(answer: (request: ReceivedRequest) => Answer | undefined) {
  const started = await startApp({ path: '/gst/returns', permissions: ['GST_VIEW'], answer });
  await screen.findByRole('heading', { level: 1, name: 'GST returns' }, { timeout: 5_000 });
  return { ...started, user: userEvent.setup({ advanceTimers: () => {} }) };
}

const answers = (request: ReceivedRequest): Answer | undefined => {
  const path = pathOf(request);
  if (path === '/gst/gstr1') return { body: GSTR1 };
  if (path === '/gst/gstr3b') return { body: GSTR3B };
  if (path === '/gst/gstr1/portal-json') return { body: '{"gstin": "27AAPFU0939F1ZV", "fp": "032026", "b2b": [{"val": 1589.00}]}' };
  return undefined;
};

describe('the GST returns screen', { timeout: 20_000 }, () => {
  it('shows the month of figures, one row per rate, and saves the three files under the period', async () => {
    const { service, user } = await openPage(answers);
    expect(screen.getByText('Prepared, not filed.')).toBeInTheDocument();
    expect(screen.getByLabelText('Tax period')).toHaveValue('2026-03');
    const b2b = (await screen.findByRole('heading', { name: 'B2B invoices (1)' })).closest('section')!;
    const rows = within(b2b).getAllByRole('row').slice(1);
    expect(rows).toHaveLength(3);
    expect(within(rows[0]!).getByText('INV/HO/25-26/000007 · 05/03/2026')).toBeInTheDocument();
    expect(within(rows[0]!).getByText('₹1,589.00')).toBeInTheDocument();
    expect(within(rows[1]!).getAllByRole('cell')[0]).toBeEmptyDOMElement();
    expect(within(rows[2]!).getByText('18%')).toBeInTheDocument();
    expect(screen.getByRole('heading', { name: 'B2C large (0)' }).closest('section')).toHaveTextContent('None in this period.');
    expect(screen.getByText('—')).toBeInTheDocument(); // the blank HSN
    expect(screen.getByText('9 issued · 1 cancelled')).toBeInTheDocument();
    const nil = screen.getByRole('heading', { name: 'Nil-rated, exempt and non-GST supplies' }).closest('section')!;
    expect(within(nil).getByRole('row', { name: /Intra-state, registered/ })).toHaveTextContent('₹50.00');
    expect(screen.getByText('3.2 Inter-state supplies to unregistered persons: 29-Karnataka: ₹500.00')).toBeInTheDocument();
    const gstr1 = service.received.find((request) => pathOf(request) === '/gst/gstr1');
    expect(gstr1?.query).toEqual({ from: '2026-03-01', to: '2026-03-31' });

    await user.click(screen.getByRole('button', { name: 'GSTR-1 data' }));
    await user.click(screen.getByRole('button', { name: 'GSTR-3B data' }));
    await user.click(screen.getByRole('button', { name: 'GSTR-1 portal file' }));
    await waitFor(() => expect(saved).toHaveLength(3));
    expect(saved.map((file) => file.name)).toEqual(['GSTR1-2026-03.json', 'GSTR3B-2026-03.json', 'GSTR1-portal-2026-03.json']);
    expect(JSON.parse(saved[0]!.text)).toEqual(GSTR1);
    expect(saved[0]!.text).toContain('\n  "b2b"');
    // The portal's file is saved as the service wrote it, figures and all.
    expect(saved[2]!.text).toContain('"val": 1589.00');
  });

  it('keeps the downloads disabled and shows the loading state while a return is missing', async () => {
    await openPage((request) => (pathOf(request) === '/gst/gstr3b' ? { status: 500, body: { detail: 'Down' } } : answers(request)));
    await waitFor(() => expect(screen.getByRole('button', { name: 'GSTR-1 data' })).toBeEnabled());
    expect(screen.getByRole('button', { name: 'GSTR-3B data' })).toBeDisabled();
    expect(screen.queryByRole('heading', { name: 'GSTR-3B summary' })).not.toBeInTheDocument();
  });
});
