import { describe, expect, it } from 'vitest';
import { escapeHtml } from './escape';
import { gstSummary } from './gstSummary';
import { invoiceDocument } from './invoiceDocument';
import type { PaperFormat } from './paperFormats';
import { DEFAULT_PRINT_SETTINGS, type PrintSettings } from './printSettings';
import type { PrintableInvoice, PrintableLine } from './types';

const SELLER = {
  tradeName: 'Sunrise Pharma',
  legalName: 'Sunrise Pharma Distributors Pvt Ltd',
  addressLine1: '12 Market Road',
  city: 'Pune',
  pincode: '411001',
  state: 'Maharashtra',
  gstin: '27ABCDE1234F1Z5',
  drugLicenceNo: 'DL-1',
  invoiceTerms: 'Goods once sold will not be taken back.',
};

const intraLine = (rate: number, taxable: string, tax: string): PrintableLine => ({
  productName: `Item ${rate}`,
  cgstRate: rate / 2,
  sgstRate: rate / 2,
  igstRate: 0,
  taxableAmount: taxable,
  cgstAmount: tax,
  sgstAmount: tax,
  igstAmount: '0',
});

function invoice(overrides: Partial<PrintableInvoice> = {}): PrintableInvoice {
  return {
    documentNo: 'INV-0042',
    status: 'POSTED',
    invoiceDate: '2026-03-05',
    customerName: 'City Medicals',
    customerState: 'Maharashtra',
    customerStateCode: '27',
    isInterstate: false,
    sellerSnapshot: SELLER,
    totalAmount: '112.00',
    items: [
      {
        productName: 'Paracetamol 500',
        packingLabel: 'Strip of 10',
        hsnCode: '3004',
        batchNo: 'B1',
        expiryDate: '2027-01-31',
        mrp: '30',
        quantity: '4',
        rate: '25',
        taxableAmount: '100',
        cgstRate: '6',
        sgstRate: '6',
        cgstAmount: '6',
        sgstAmount: '6',
        lineTotal: '112',
      },
    ],
    ...overrides,
  };
}

const parse = (html: string) => new DOMParser().parseFromString(html, 'text/html');
const FORMATS: PaperFormat[] = ['A4', 'THERMAL_80', 'THERMAL_58'];

describe('GST summary by rate', () => {
  it('groups 5 % and 12 % lines, lowest rate first, with an IGST 12 % line joining the 12 % row', () => {
    const rows = gstSummary([
      intraLine(12, '100', '6'),
      intraLine(5, '200', '5'),
      { igstRate: '12', cgstRate: '0', sgstRate: '0', taxableAmount: '50', igstAmount: '6' },
    ]);
    expect(rows).toEqual([
      { rate: '5', taxable: '200.00', cgst: '5.00', sgst: '5.00', igst: '0.00' },
      { rate: '12', taxable: '150.00', cgst: '6.00', sgst: '6.00', igst: '6.00' },
    ]);
  });

  it('adds each line rounded to paise: three lines of 33.333 make 99.99', () => {
    const [row] = gstSummary([1, 2, 3].map(() => intraLine(5, '33.333', '0.833')));
    expect(row?.taxable).toBe('99.99');
    expect(row?.cgst).toBe('2.49');
  });

  it('rounds each amount half away from zero, as the service does', () => {
    const [row] = gstSummary([
      { cgstRate: '2.5', sgstRate: '2.5', taxableAmount: '1.005', cgstAmount: '0.285', sgstAmount: '4.015' },
    ]);
    expect(row).toEqual({ rate: '5', taxable: '1.01', cgst: '0.29', sgst: '4.02', igst: '0.00' });
  });

  it('counts missing rates as 0 rather than failing', () => {
    expect(gstSummary([{ taxableAmount: '10' }])).toEqual([{ rate: '0', taxable: '10.00', cgst: '0.00', sgst: '0.00', igst: '0.00' }]);
  });
});

describe('invoice document', () => {
  it.each([
    ['a GST-registered seller', invoice(), 'TAX INVOICE'],
    ['a seller without GSTIN', invoice({ sellerSnapshot: { ...SELLER, gstin: '' } }), 'BILL OF SUPPLY'],
    ['a cancelled invoice', invoice({ status: 'CANCELLED' }), 'CANCELLED INVOICE'],
    ['an unreadable seller snapshot', invoice({ sellerSnapshot: '{not json' }), 'BILL OF SUPPLY'],
  ])('titles %s "%s" on every paper', (_case, printed, heading) => {
    for (const format of FORMATS) {
      const text = parse(invoiceDocument(printed, DEFAULT_PRINT_SETTINGS, format)).body.textContent ?? '';
      expect(text).toContain(heading);
      for (const other of ['TAX INVOICE', 'BILL OF SUPPLY', 'CANCELLED INVOICE'].filter((title) => title !== heading)) {
        expect(text).not.toContain(other);
      }
    }
  });

  it('prints markup in any value literally', () => {
    const printed = invoice({
      customerName: 'A & "B" \'C\'',
      items: [{ ...invoice().items![0], productName: '<b>Bold</b> <img src=x onerror=alert(1)>' }],
    });
    expect(escapeHtml('<b>&"\'')).toBe('&lt;b&gt;&amp;&quot;&#39;');
    expect(escapeHtml(null)).toBe('');
    for (const format of FORMATS) {
      const page = parse(invoiceDocument(printed, DEFAULT_PRINT_SETTINGS, format));
      expect(page.querySelector('img')).toBeNull();
      expect([...page.querySelectorAll('b')].map((bold) => bold.textContent)).not.toContain('Bold');
      expect(page.body.textContent).toContain('<b>Bold</b>');
      expect(page.body.textContent).toContain('A & "B" \'C\'');
    }
  });

  it('prints the prescriber of a scheduled retail bill on every paper, and nothing when there is none', () => {
    const text = (printed: PrintableInvoice, format: PaperFormat) => parse(invoiceDocument(printed, DEFAULT_PRINT_SETTINGS, format)).body.textContent ?? '';
    const cases: [Partial<PrintableInvoice>, string | null][] = [
      [{ prescriberName: ' Dr A <Rao> ', prescriberRegNo: 'MMC-1234' }, 'Prescriber: Dr A <Rao> (Reg. MMC-1234)'],
      [{ prescriberName: 'Dr A Rao', prescriberRegNo: '  ' }, 'Prescriber: Dr A Rao'],
      [{ prescriberName: null, prescriberRegNo: 'MMC-1234' }, 'Prescriber: (Reg. MMC-1234)'],
      [{ prescriberName: ' ', prescriberRegNo: null }, null],
      [{}, null],
    ];
    for (const format of FORMATS) {
      for (const [fields, line] of cases) {
        const printed = text(invoice(fields), format);
        if (line === null) expect(printed).not.toContain('Prescriber');
        else expect(printed).toContain(line);
      }
    }
  });

  it('is a complete UTF-8 document titled with the invoice number, styled for its paper', () => {
    const a4 = invoiceDocument(invoice(), DEFAULT_PRINT_SETTINGS, 'A4');
    expect(a4.startsWith('<!DOCTYPE html>')).toBe(true);
    expect(parse(a4).querySelector('meta[charset]')?.getAttribute('charset')).toBe('utf-8');
    expect(parse(a4).title).toBe('INV-0042');
    expect(a4).toContain('size: A4');
    expect(invoiceDocument(invoice(), DEFAULT_PRINT_SETTINGS, 'THERMAL_58')).toMatch(/size: 58mm auto[\s\S]*dashed/);
  });

  it('A4: columns and blocks follow the settings and the place of supply', () => {
    const headers = (html: string, table: string) =>
      [...parse(html).querySelectorAll(`table.${table} th`)].map((cell) => cell.textContent);
    const all = invoiceDocument(invoice(), DEFAULT_PRINT_SETTINGS, 'A4');
    expect(headers(all, 'lines')).toEqual(['#', 'Product', 'HSN', 'Batch', 'Expiry', 'MRP', 'Qty', 'Rate', 'Disc', 'Taxable', 'CGST', 'SGST', 'Amount']);
    expect(headers(all, 'gst')).toEqual(['GST %', 'Taxable', 'CGST', 'SGST']);
    expect(parse(all).body.textContent).toContain('Terms: Goods once sold');
    // Like the service's PDF: the total in words; a batch number is never broken across lines.
    expect(parse(all).querySelector('.words')?.textContent).toBe('Amount in words: Rupees One Hundred Twelve Only');
    expect(parse(all).querySelector('table.lines td .nobreak')?.textContent).toBe('B1');
    expect(all).toContain('.nobreak { white-space: nowrap; }');

    const bare: PrintSettings = { ...DEFAULT_PRINT_SETTINGS, showHsn: false, showBatchExpiry: false, showGstSummary: false, showTerms: false };
    const interstate = invoiceDocument(invoice({ isInterstate: true }), bare, 'A4');
    expect(headers(interstate, 'lines')).toEqual(['#', 'Product', 'MRP', 'Qty', 'Rate', 'Disc', 'Taxable', 'IGST', 'Amount']);
    expect(parse(interstate).querySelector('table.gst')).toBeNull();
    expect(parse(interstate).body.textContent).not.toContain('Terms:');
  });

  it('A4 totals: cess and balance due only when above 0', () => {
    const labels = (printed: PrintableInvoice) =>
      [...parse(invoiceDocument(printed, DEFAULT_PRINT_SETTINGS, 'A4')).querySelectorAll('table.totals td:first-child')].map(
        (cell) => cell.textContent,
      );
    expect(labels(invoice({ cessAmount: '0', outstanding: '0' }))).toEqual(['Taxable', 'CGST', 'SGST', 'Round off', 'Total', 'Paid']);
    expect(labels(invoice({ cessAmount: '1.5', outstanding: '12', isInterstate: true }))).toEqual([
      'Taxable',
      'IGST',
      'Cess',
      'Round off',
      'Total',
      'Paid',
      'Balance due',
    ]);
  });

  it('thermal: HSN codes only inside the batch line, so none without batch and expiry', () => {
    const text = (settings: PrintSettings) => parse(invoiceDocument(invoice(), settings, 'THERMAL_80')).body.textContent ?? '';
    expect(text({ ...DEFAULT_PRINT_SETTINGS })).toContain('B:B1 E:31/01/2027 HSN:3004');
    const hsnOnly = text({ ...DEFAULT_PRINT_SETTINGS, showBatchExpiry: false });
    expect(hsnOnly).not.toContain('HSN');
    expect(hsnOnly).not.toContain('B:B1');
  });

  it('thermal: lists payments one by one (falling back to receipts) and the GST rows with their tax', () => {
    const printed = invoice({
      outstanding: '12',
      payments: null,
      receipts: [
        { mode: 'CASH', amount: '50' },
        { mode: 'UPI', referenceNo: 'UTR77', amount: '50' },
      ],
    });
    const rows = [...parse(invoiceDocument(printed, DEFAULT_PRINT_SETTINGS, 'THERMAL_80')).querySelectorAll('tr')].map((row) =>
      [...row.querySelectorAll('td')].map((cell) => cell.textContent),
    );
    expect(rows).toContainEqual(['GST 12% on ₹100.00', '₹12.00']);
    expect(rows).toContainEqual(['CASH', '₹50.00']);
    expect(rows).toContainEqual(['UPI UTR77', '₹50.00']);
    expect(rows).toContainEqual(['Balance due', '₹12.00']);
  });
});
