import { configure, screen, waitFor } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { startApp, stopApp } from '../../../test/startApp';
import type { Answer, ReceivedRequest } from '../../../test/loopbackService';
import type { SalesRequest } from '../salesRequest';
import { answerReads, invoice, invoiceLine, pathOf, queryOf } from '../testFixtures';

// Every bill row holds one batch control: counting its renders by row counts the rows' renders.
const renders = vi.hoisted(() => new Map<string, number>());
vi.mock('../BatchOverride', () => ({
  FEFO_LABEL: 'FEFO (auto)',
  BatchOverride: ({ label }: { label: string }) => {
    renders.set(label, (renders.get(label) ?? 0) + 1);
    return <select aria-label={label} />;
  },
}));

afterEach(stopApp);
configure({ asyncUtilTimeout: 3_000 });

const products = ['p1', 'p2', 'p3', 'p4'].map((id, at) => ({
  id,
  code: `P-000${at + 1}`,
  name: `Product ${id}`,
  strength: '',
  manufacturerName: 'Maker',
  mrp: '10.00',
}));
const paged = (items: unknown[]) => ({ items, page: 0, totalPages: 1, totalItems: items.length });
const packs = [{ id: 'k-box', unitCode: 'BOX', label: 'Box', unitsPerPack: 1, isPriceUnit: true, isDefaultSale: true, isDefaultPurchase: false }];

/** Barcode "100N" is product pN; every line is priced at ₹10 a box and the bill at their sum. */
function counter(request: ReceivedRequest): Answer | undefined {
  const path = pathOf(request);
  const product = products.find((item) => path === `/products/${item.id}`);
  if (request.method === 'GET' && product !== undefined) return { status: 200, body: { product, packings: packs, barcodes: [] } };
  if (request.method === 'GET' && path === '/products') {
    const found = products.find((item) => queryOf(request).get('q') === `100${item.id.slice(1)}`);
    return { status: 200, body: paged(found === undefined ? [] : [found]) };
  }
  if (request.method === 'POST' && path === '/sales-invoices/preview') {
    const body = request.body as SalesRequest;
    const items = body.items.map((item) => invoiceLine({ productId: item.productId, packingId: item.packingId, lineTotal: `${Number(item.quantity) * 10}.00` }));
    const total = body.items.reduce((sum, item) => sum + Number(item.quantity) * 10, 0);
    return { status: 200, body: invoice(`${total}.00`, { invoiceType: body.invoiceType, items }) };
  }
  return answerReads(request);
}

beforeEach(() => localStorage.setItem('cvl.workstation.print', JSON.stringify({ format: '', autoPrint: false })));

const rowRenders = () => [1, 2, 3, 4].map((row) => renders.get(`Batch, row ${row}`) ?? 0);
const total = () => screen.getByRole('region', { name: 'Total' }).querySelector('[aria-live]')?.textContent;

describe('a scan on a long bill', { timeout: 40_000 }, () => {
  it('renders only the rows it changed and the total', async () => {
    await startApp({ path: '/billing', permissions: ['SALES_CREATE', 'SALES_POST', 'BATCH_OVERRIDE'], answer: counter });
    const scanBox = await screen.findByRole('combobox', { name: 'Scan barcode or search (F2)' }, { timeout: 5_000 });
    const user = userEvent.setup();
    const scan = async (barcode: string, expectedTotal: string) => {
      await user.type(scanBox, `${barcode}{Enter}`);
      await waitFor(() => expect(total()).toBe(expectedTotal));
      await waitFor(() => expect(screen.queryByText(/updating…/)).not.toBeInTheDocument());
    };
    await scan('1001', '₹10.00');
    await scan('1002', '₹20.00');
    await scan('1003', '₹30.00');

    // One more of the selected last line: that row alone renders again, through typing and pricing.
    renders.clear();
    await scan('1003', '₹40.00');
    expect(screen.getByLabelText('Qty, row 3')).toHaveValue('2');
    expect(rowRenders()).toEqual([0, 0, expect.any(Number), 0]);
    expect(rowRenders()[2]).toBeGreaterThan(0);

    // A new line: it mounts, the line that loses the selection renders, the others stay as they were.
    renders.clear();
    await scan('1004', '₹50.00');
    const [first, second, third, fourth] = rowRenders();
    expect([first, second]).toEqual([0, 0]);
    expect(third).toBeGreaterThan(0);
    expect(fourth).toBeGreaterThan(0);
    expect(screen.getByRole('row', { selected: true })).toHaveTextContent('Product p4');
  });
});
