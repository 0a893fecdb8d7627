import { configure, screen, within } from '@testing-library/react';
import { describe, expect, it } from 'vitest';
import { pathOf } from '../testFixtures';
import { RETURNS, openRegister, paged, JANUARY_2027, onFourthOfJanuary2027 } from './testFixtures';
import type { SalesReturn } from './types';

onFourthOfJanuary2027();
const JANUARY = `from=${JANUARY_2027.from}&to=${JANUARY_2027.to}`;
configure({ asyncUtilTimeout: 3_000 });

const DETAIL: SalesReturn = {
  ...RETURNS[0]!,
  items: [
    { id: 'x1', productName: 'Dolo 650', batchNo: 'DL101', baseQuantity: '10.000', resaleable: true, restocked: true, inspectionNote: 'Sealed strips', taxableAmount: '100.00', taxAmount: '12.00' },
    { id: 'x2', productName: 'Azee 500', batchNo: 'AZ7', baseQuantity: '3.000', resaleable: false, restocked: false, inspectionNote: 'Crushed', taxableAmount: '100.00', taxAmount: '12.00' },
    // Inspected as fit, but past its expiry by the return date: credited, not restocked.
    { id: 'x3', productName: 'Pan 40', batchNo: 'PN2', baseQuantity: '2.500', resaleable: true, restocked: false, inspectionNote: null, taxableAmount: '10.00', taxAmount: '2.00' },
  ],
};

const cells = (row: HTMLElement) => within(row).getAllByRole('cell').map((cell) => cell.textContent);

describe('the sales returns register', { timeout: 20_000 }, () => {
  it('lists returns with their credit and refund, and opens a return with its items and how the credit was used', async () => {
    const { user, sent } = await openRegister('/sales/returns', ['SALES_VIEW'], (request) =>
      request.method === 'GET' && pathOf(request) === '/sales-returns/s1' ? { status: 200, body: DETAIL } : undefined,
    );
    expect(await screen.findByText('Goods returned by customers and their credit notes. Record a return from the posted sales invoice.', undefined, { timeout: 5_000 })).toBeInTheDocument();
    const first = (await screen.findByRole('cell', { name: 'SR-1 · CN-1' })).closest('tr')!;
    expect(cells(first)).toEqual(['SR-1 · CN-1', '08/03/2026', 'INV-9', 'Asha Medicals', 'Damaged', '₹236.00', '₹36.00']);
    expect(cells(screen.getByRole('cell', { name: 'SR-2 · CN-2' }).closest('tr')!).at(-1)).toBe('—');
    expect(sent('GET', '/sales-returns')[0]?.path).toBe(`/sales-returns?${JANUARY}`);

    await user.click(first);
    const dialog = within(screen.getByRole('dialog'));
    expect(await screen.findByRole('heading', { name: 'SR-1 · CN-1' })).toBeInTheDocument();
    expect(dialog.getByText('Asha Medicals · against INV-9 · Damaged')).toBeInTheDocument();
    const [, restocked, spoilt, expired] = dialog.getAllByRole('row');
    expect(cells(restocked!)).toEqual(['Dolo 650', 'DL101', '10', 'RestockedSealed strips', '₹100.00', '₹12.00']);
    expect(within(restocked!).getByText('Restocked')).toHaveClass('text-green-700');
    expect(within(spoilt!).getByText('Not restocked')).toHaveClass('text-red-700');
    expect(within(spoilt!).getByText('Crushed')).toBeInTheDocument();
    expect(cells(expired!).slice(0, 4)).toEqual(['Pan 40', 'PN2', '2.5', 'Not restocked']);

    const summary = (label: string) => dialog.getByText(label).nextElementSibling;
    expect(summary('Credit note')).toHaveTextContent('₹236.00');
    expect(summary('Credit note')).toHaveClass('font-semibold');
    expect(summary('Applied to invoice')).toHaveTextContent('₹200.00');
    expect(summary('Refunded')).toHaveTextContent('₹36.00 · CASH');
  });

  it('shows "—" for a return adjusted entirely against the balance', async () => {
    const { user } = await openRegister('/sales/returns', ['SALES_VIEW'], (request) =>
      request.method === 'GET' && pathOf(request) === '/sales-returns/s2' ? { status: 200, body: { ...RETURNS[1], items: [] } } : undefined,
    );
    await user.click(await screen.findByRole('cell', { name: 'SR-2 · CN-2' }, { timeout: 5_000 }));
    const dialog = within(await screen.findByRole('dialog'));
    expect(await dialog.findByText('Refunded')).toBeInTheDocument();
    expect(dialog.getByText('Refunded').nextElementSibling).toHaveTextContent(/^—$/);
  });

  it('says so when nothing has been returned', async () => {
    await openRegister('/sales/returns', ['SALES_VIEW'], (request) =>
      pathOf(request) === '/sales-returns' ? { status: 200, body: paged([]) } : undefined,
    );
    expect(await screen.findByText('No sales returns', undefined, { timeout: 5_000 })).toBeInTheDocument();
  });
});
