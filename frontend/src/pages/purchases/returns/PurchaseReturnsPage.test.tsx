import { configure, screen, waitFor, within } from '@testing-library/react';
import { afterEach, describe, expect, it } from 'vitest';
import { stopApp } from '../../../test/startApp';
import { pathOf } from '../../../test/loopbackService';
import { openPurchases, paged, type Override } from '../testFixtures';
import type { PurchaseReturn } from '../types';
import type { ClaimableRow } from './api';
import { claimsRecordedText, startingClaim, toClaimRequest } from './claims';

afterEach(stopApp);
configure({ asyncUtilTimeout: 3_000 });

const RETURNS: PurchaseReturn[] = [
  { id: 'r1', documentNo: 'PRN-1', returnDate: '2026-03-10', purchaseInvoiceNo: 'PUR-1', supplierName: 'Karnataka Pharma', reason: 'Damaged', totalAmount: '472.50' },
  { id: 'r2', documentNo: 'PRN-2', returnDate: '2026-03-11', purchaseInvoiceNo: 'PUR-2', supplierName: 'Mysore Drug House', reason: 'Expiry claim', totalAmount: '10.00' },
];

const DETAIL: PurchaseReturn = {
  ...RETURNS[0]!,
  items: [
    { id: 'ri1', productName: 'Dolo 650', batchNo: 'DL2603', baseQuantity: '150', taxableAmount: '450.00', taxAmount: '22.50' },
  ],
};

const claimable = (extra: Partial<ClaimableRow>): ClaimableRow => ({
  purchaseInvoiceId: 'x1',
  purchaseInvoiceNo: 'PUR-1',
  purchaseInvoiceItemId: 'l1',
  productName: 'Dolo 650',
  batchNo: 'DL2401',
  expiryDate: '2026-02-28',
  warehouseCode: 'MAIN',
  inStock: '120',
  returnable: '150',
  reason: 'Expiry claim',
  ...extra,
});

const CLAIMABLE = [
  claimable({}),
  claimable({ purchaseInvoiceId: 'x2', purchaseInvoiceNo: 'PUR-2', purchaseInvoiceItemId: 'l7', productName: 'Crocin', batchNo: 'CR9', inStock: '40.5', returnable: '30', reason: 'Breakage', warehouseCode: 'COLD' }),
  claimable({ purchaseInvoiceItemId: 'l2', productName: 'Saridon', batchNo: 'SA1', inStock: '0', returnable: '10' }),
];

async function openReturns(permissions: string[], override?: Override) {
  const opened = await openPurchases('/purchases/returns', permissions, (request) => {
    const overridden = override?.(request);
    if (overridden) return overridden;
    const route = `${request.method} ${pathOf(request)}`;
    if (route === 'GET /purchase-returns') return { status: 200, body: RETURNS };
    if (route === 'GET /purchase-returns/r1') return { status: 200, body: DETAIL };
    return undefined;
  });
  await screen.findByRole('cell', { name: 'PRN-1' }, { timeout: 5_000 });
  return opened;
}

const dialog = () => within(screen.getByRole('dialog'));

describe('the purchase returns register', { timeout: 20_000 }, () => {
  it('lists returns without a pager and shows one with its lines', async () => {
    const { user } = await openReturns(['PURCHASE_VIEW'], (request) =>
      request.method === 'GET' && pathOf(request) === '/purchase-returns' ? { status: 200, body: paged(RETURNS, 0, 3, 120) } : undefined,
    );
    expect(screen.getByText('Goods sent back to suppliers. Record a return from the posted purchase invoice.')).toBeInTheDocument();
    const cells = within(screen.getByRole('cell', { name: 'PRN-1' }).closest('tr')!).getAllByRole('cell').map((cell) => cell.textContent);
    expect(cells).toEqual(['PRN-1', '10/03/2026', 'PUR-1', 'Karnataka Pharma', 'Damaged', '₹472.50']);
    expect(screen.queryByRole('navigation', { name: 'Pages' })).not.toBeInTheDocument();
    expect(screen.queryByRole('button', { name: 'Claim expired stock' })).not.toBeInTheDocument();

    await user.click(screen.getByRole('cell', { name: 'PRN-1' }));
    expect(await screen.findByRole('heading', { name: 'PRN-1' })).toBeInTheDocument();
    expect(dialog().getByText('Karnataka Pharma · against PUR-1 · Damaged')).toBeInTheDocument();
    const line = within(dialog().getByRole('cell', { name: 'Dolo 650' }).closest('tr')!).getAllByRole('cell').map((cell) => cell.textContent);
    expect(line).toEqual(['Dolo 650', 'DL2603', '150', '₹450.00', '₹22.50']);
    expect(dialog().getByText('Total ₹472.50')).toBeInTheDocument();
  });
});

describe('claiming expired stock', { timeout: 20_000 }, () => {
  it('builds the request from the ticked rows with a quantity above zero', () => {
    const inputs = CLAIMABLE.map(startingClaim);
    expect(inputs.map((input) => input.quantity)).toEqual(['120', '30', '0']);
    const ticked = [{ ticked: true, quantity: ' 100 ' }, { ticked: false, quantity: '30' }, { ticked: true, quantity: '0' }];
    expect(toClaimRequest('s1', CLAIMABLE, ticked)).toEqual({ supplierId: 's1', items: [{ purchaseInvoiceItemId: 'l1', baseQuantity: '100' }] });
    expect([1, 3].map(claimsRecordedText)).toEqual(['Claim recorded: 1 purchase return', 'Claims recorded: 3 purchase returns']);
  });

  it('sends the ticked batches of the chosen supplier back and reads the returns again', async () => {
    const { user, sent } = await openReturns(['PURCHASE_VIEW', 'PURCHASE_RETURN'], (request) => {
      const route = `${request.method} ${pathOf(request)}`;
      if (route === 'GET /purchase-returns/claimable')
        return { status: 200, body: request.query.supplierId === 's1' ? CLAIMABLE : [] };
      if (route === 'POST /purchase-returns/claims')
        return { status: 201, body: { returns: [{ id: 'r3', documentNo: 'PRN-3' }, { id: 'r4', documentNo: 'PRN-4' }] } };
      return undefined;
    });
    await user.click(screen.getByRole('button', { name: 'Claim expired stock' }));
    expect(await screen.findByRole('heading', { name: 'Claim expired stock' })).toBeInTheDocument();
    const make = dialog().getByRole('button', { name: 'Make claims' });
    expect(make).toBeDisabled();
    const supplier = dialog().getByLabelText('Supplier');
    await waitFor(() => expect(within(supplier).getByRole('option', { name: 'Mysore Drug House' })).toBeInTheDocument());

    await user.selectOptions(supplier, 's2');
    expect(await dialog().findByText('Nothing to claim from this supplier.')).toBeInTheDocument();
    await user.selectOptions(supplier, 's1');
    const crocin = await dialog().findByLabelText('Claim Crocin batch CR9');
    expect(dialog().getAllByRole('columnheader').map((header) => header.textContent)).toEqual([
      'Claim', 'Purchase', 'Product', 'Batch', 'Expiry', 'Warehouse', 'In stock', 'Returnable', 'Reason', 'Quantity',
    ]);
    const row = within(crocin.closest('tr')!).getAllByRole('cell').slice(1, 9).map((cell) => cell.textContent);
    expect(row).toEqual(['PUR-2', 'Crocin', 'CR9', '28/02/2026', 'COLD', '40.5', '30', 'Breakage']);
    expect(dialog().getByLabelText('Quantity for Dolo 650 batch DL2401')).toHaveValue('120');
    expect(dialog().getByLabelText('Quantity for Saridon batch SA1')).toHaveValue('0');

    // A ticked row with nothing to send does not make a claim.
    await user.click(dialog().getByLabelText('Claim Saridon batch SA1'));
    expect(make).toBeDisabled();
    await user.click(crocin);
    expect(make).toBeEnabled();
    await user.click(dialog().getByLabelText('Claim Dolo 650 batch DL2401'));
    const dolo = dialog().getByLabelText('Quantity for Dolo 650 batch DL2401');
    await user.clear(dolo);
    await user.type(dolo, '60');
    const reads = sent('GET', '/purchase-returns').length;
    await user.click(make);
    expect(await screen.findByText('Claims recorded: 2 purchase returns')).toBeInTheDocument();
    await waitFor(() => expect(screen.queryByRole('dialog')).not.toBeInTheDocument());
    const [claims] = sent('POST', '/purchase-returns/claims');
    expect(claims?.body).toEqual({
      supplierId: 's1',
      items: [
        { purchaseInvoiceItemId: 'l1', baseQuantity: '60' },
        { purchaseInvoiceItemId: 'l7', baseQuantity: '30' },
      ],
    });
    expect(claims?.headers['idempotency-key']).toMatch(/^[0-9a-f-]{36}$/);
    await waitFor(() => expect(sent('GET', '/purchase-returns').length).toBeGreaterThan(reads));
  });
});
