import { screen, waitFor, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { afterEach, describe, expect, it } from 'vitest';
import { startApp, stopApp } from '../../../test/startApp';
import type { Answer, ReceivedRequest } from '../../../test/loopbackService';
import { signedAdjustment } from './numbers';
import { canAddTaxRate, taxRateBody } from './TaxRateDialog';
import type { PriceList, ProductRate, TaxProfile } from './types';
import { pathOf, writesTo } from '../../../test/loopbackService';

afterEach(stopApp);

const PROFILES: TaxProfile[] = [
  {
    id: 't-12',
    name: 'GST 12%',
    code: 'GST12',
    taxCategory: 'TAXABLE',
    version: 3,
    rates: [
      { id: 'r-old', effectiveFrom: '2017-07-01', effectiveTo: '2025-09-21', igstRate: '12.000', cgstRate: '6.000', sgstRate: '6.000', cessRate: '0.000', notificationRef: '1/2017' },
      { id: 'r-new', effectiveFrom: '2025-09-22', effectiveTo: null, igstRate: '5.000', cgstRate: '2.500', sgstRate: '2.500', cessRate: '0.000', notificationRef: null },
    ],
    currentRate: { id: 'r-new' },
  },
  { id: 't-0', name: 'Nil', code: 'NIL', taxCategory: 'NIL_RATED', version: 1, rates: [{ id: 'r-nil', effectiveFrom: '2017-07-01', effectiveTo: null, igstRate: 0, cgstRate: 0, sgstRate: 0, cessRate: 0, notificationRef: null }], currentRate: null },
];

const LISTS: PriceList[] = [
  { id: 'pl-1', code: 'RET', name: 'Retail', basis: 'PTR', adjustmentPct: '0.000', active: true, itemCount: 1, version: 3 },
  { id: 'pl-2', code: 'HOSP', name: 'Hospitals', basis: 'PTS', adjustmentPct: '-5.500', active: false, itemCount: 0, version: 1 },
];

const ITEMS: ProductRate[] = [
  { id: 'i-1', productId: 'p-1', productName: 'Paracetamol 500', productCode: 'PCM500', rate: '12.5000', discountPct: '0.000', effectiveFrom: '2026-01-01', effectiveTo: null },
];

const PRODUCT = { id: 'p-2', code: 'AMX250', name: 'Amoxicillin', strength: '250 mg', manufacturerName: 'Acme', mrp: '85.00' };


async function open(path: string, permissions: string[], answer: (request: ReceivedRequest) => Answer | undefined = () => undefined) {
  let items = ITEMS;
  const started = await startApp({
    path,
    permissions,
    answer: (request) => {
      const given = answer(request);
      if (given !== undefined) return given;
      const at = pathOf(request);
      if (request.method === 'DELETE') {
        items = [];
        return { status: 204 };
      }
      if (request.method !== 'GET') return { status: 201 };
      if (at === '/tax-profiles') return { status: 200, body: PROFILES };
      if (at === '/price-lists') return { status: 200, body: LISTS };
      if (at === '/price-lists/pl-1/items') return { status: 200, body: items };
      if (at === '/products') return { status: 200, body: { items: [PRODUCT], page: 0, totalPages: 1, totalItems: 1 } };
      return undefined;
    },
  });
  const writes = () => writesTo(started.service);
  const reads = (at: string) => started.service.received.filter((request) => request.method === 'GET' && pathOf(request) === at);
  return { ...started, writes, reads, user: userEvent.setup() };
}

describe('GST rate rules', () => {
  const base = { igstRate: '', cessRate: '0', effectiveFrom: '2026-04-01', notificationRef: '' };
  it.each([
    ['100', '2026-04-01', true],
    ['0', '2026-04-01', true],
    ['18', '', false],
    ['', '2026-04-01', false],
    ['100.001', '2026-04-01', false],
    ['-1', '2026-04-01', false],
    ['abc', '2026-04-01', false],
  ])('IGST %s from "%s": Add rate enabled = %s', (igstRate, effectiveFrom, enabled) => {
    expect(canAddTaxRate({ ...base, igstRate, effectiveFrom })).toBe(enabled);
  });

  it('sends a blank cess as "0" and a blank reference as null', () => {
    expect(taxRateBody({ igstRate: ' 18 ', cessRate: ' ', effectiveFrom: '2026-04-01', notificationRef: '  ' })).toEqual({
      igstRate: '18',
      cessRate: '0',
      effectiveFrom: '2026-04-01',
      notificationRef: null,
    });
  });

  it.each([
    ['0.000', '+0'],
    ['-5.500', '-5.5'],
    [2.25, '+2.25'],
  ])('shows adjustment %s as %s', (value, text) => expect(signedAdjustment(value)).toBe(text));
});

describe('GST rates page', { timeout: 20_000 }, () => {
  it('shows each profile with rates, the current one marked, and schedules a new rate', async () => {
    const { user, writes, reads } = await open('/tax-profiles', ['TAX_MANAGE']);
    expect(await screen.findByRole('heading', { level: 1, name: 'GST tax profiles' }, { timeout: 5_000 })).toBeInTheDocument();
    const [twelve, nil] = await screen.findAllByRole('table');
    const current = within(twelve!).getByRole('row', { name: /22\/09\/2025/ });
    expect(current).toHaveTextContent(/Open5%2.5%2.5%0%—ACTIVE/);
    expect(within(twelve!).getByRole('row', { name: /01\/07\/2017/ })).toHaveTextContent(/21\/09\/2025.*12%6%6%0%1\/2017$/);
    // No current rate: no badge anywhere.
    expect(within(nil!).queryByText('ACTIVE')).not.toBeInTheDocument();

    await user.click(screen.getAllByRole('button', { name: 'New rate' })[0]!);
    const dialog = await screen.findByRole('dialog', { name: 'New rate for GST 12%' });
    const add = within(dialog).getByRole('button', { name: 'Add rate' });
    await user.type(within(dialog).getByLabelText(/^IGST rate/), '5');
    expect(within(dialog).getByText('CGST 2.5% + SGST 2.5%')).toBeInTheDocument();
    expect(add).toBeDisabled();
    await user.clear(within(dialog).getByLabelText('Cess (%)'));
    await user.type(within(dialog).getByLabelText(/^Effective from/), '2026-04-01');
    expect(add).toBeEnabled();
    await user.click(add);

    expect(await screen.findByText('GST rate scheduled')).toBeInTheDocument();
    expect(screen.queryByRole('dialog')).not.toBeInTheDocument();
    expect(writes()[0]).toMatchObject({
      method: 'POST',
      path: '/tax-profiles/t-12/rates',
      body: { igstRate: '5', cessRate: '0', effectiveFrom: '2026-04-01', notificationRef: null },
    });
    await waitFor(() => expect(reads('/tax-profiles')).toHaveLength(2));
  });

  it('keeps the dialog open with the service message in the alert box', async () => {
    const { user } = await open('/tax-profiles', ['TAX_MANAGE'], (request) =>
      request.method === 'POST' ? { status: 422, body: { detail: 'Effective from must be after 2025-09-22' } } : undefined,
    );
    await user.click((await screen.findAllByRole('button', { name: 'New rate' }, { timeout: 5_000 }))[0]!);
    const dialog = await screen.findByRole('dialog');
    await user.type(within(dialog).getByLabelText(/^IGST rate/), '18');
    await user.type(within(dialog).getByLabelText(/^Effective from/), '2025-01-01');
    await user.click(within(dialog).getByRole('button', { name: 'Add rate' }));
    expect(await within(dialog).findByRole('alert')).toHaveTextContent('Effective from must be after 22/09/2025');
  });

  it('offers no New rate button and no category choice without TAX_MANAGE, but names the category', async () => {
    await open('/tax-profiles', ['PRODUCT_VIEW']);
    await screen.findAllByRole('table', {}, { timeout: 5_000 });
    expect(screen.queryByRole('button', { name: 'New rate' })).not.toBeInTheDocument();
    expect(screen.queryByRole('combobox')).not.toBeInTheDocument();
    expect(screen.getByText('Nil-rated')).toBeInTheDocument();
  });

  it('sets a profile\'s tax category with the version it was read at', async () => {
    const { user, writes, reads } = await open('/tax-profiles', ['TAX_MANAGE']);
    const nil = await screen.findByRole('combobox', { name: 'Tax category of Nil' }, { timeout: 5_000 });
    expect(nil).toHaveValue('NIL_RATED');
    await user.selectOptions(screen.getByRole('combobox', { name: 'Tax category of GST 12%' }), 'Exempt');
    expect(await screen.findByText('Tax category saved')).toBeInTheDocument();
    expect(writes()[0]).toMatchObject({ method: 'PATCH', path: '/tax-profiles/t-12', body: { taxCategory: 'EXEMPT', version: 3 } });
    await waitFor(() => expect(reads('/tax-profiles')).toHaveLength(2));
  });
});

describe('price lists page', { timeout: 20_000 }, () => {
  it('lists price lists with signed adjustments and creates a list as active, without a version', async () => {
    const { user, writes, reads } = await open('/price-lists', ['PRICING_MANAGE']);
    const table = await screen.findByRole('table', {}, { timeout: 5_000 });
    expect(within(table).getByRole('row', { name: /Retail/ })).toHaveTextContent('PTR +0%');
    expect(within(table).getByRole('row', { name: /Hospitals/ })).toHaveTextContent(/PTS -5.5%0INACTIVE/);

    await user.click(screen.getByRole('button', { name: 'New price list' }));
    const dialog = await screen.findByRole('dialog', { name: 'New price list' });
    expect(within(dialog).queryByLabelText('Active')).not.toBeInTheDocument();
    const save = within(dialog).getByRole('button', { name: 'Save' });
    await user.type(within(dialog).getByLabelText(/^Code/), 'DISC');
    expect(save).toBeDisabled();
    await user.type(within(dialog).getByLabelText(/^Name/), 'Discounted');
    await user.click(save);
    expect(await screen.findByText('Price list saved')).toBeInTheDocument();
    expect(writes()[0]).toMatchObject({
      method: 'POST',
      path: '/price-lists',
      body: { code: 'DISC', name: 'Discounted', basis: 'PTR', adjustmentPct: '0', active: true },
    });
    expect(writes()[0]?.body).not.toHaveProperty('version');
    await waitFor(() => expect(reads('/price-lists')).toHaveLength(2));
  });

  it('edits a list with its version without changing the selected overrides card', async () => {
    const { user, writes } = await open('/price-lists', ['PRICING_MANAGE']);
    const table = await screen.findByRole('table', {}, { timeout: 5_000 });
    await user.click(within(table).getByRole('row', { name: /Retail/ }));
    expect(await screen.findByText('Retail: product overrides')).toBeInTheDocument();
    await user.click(within(within(table).getByRole('row', { name: /Hospitals/ })).getByRole('button', { name: 'Edit' }));
    const dialog = await screen.findByRole('dialog', { name: 'Price list HOSP' });
    await user.click(within(dialog).getByLabelText('Active'));
    await user.click(within(dialog).getByRole('button', { name: 'Save' }));
    await screen.findByText('Price list saved');
    expect(writes()[0]).toMatchObject({
      method: 'PUT',
      path: '/price-lists/pl-2',
      body: { code: 'HOSP', basis: 'PTS', adjustmentPct: '-5.500', active: true, version: 1 },
    });
    expect(screen.getByText('Retail: product overrides')).toBeInTheDocument();
  });

  it('shows overrides, removes the last one at once and adds a rate through the rate dialog', async () => {
    const { user, writes } = await open('/price-lists', ['PRICING_MANAGE']);
    const table = await screen.findByRole('table', {}, { timeout: 5_000 });
    await user.click(within(table).getByRole('row', { name: /Retail/ }));
    expect(await screen.findByText('Products without an override are priced at PTR +0% (never above MRP).')).toBeInTheDocument();
    expect(await screen.findByText('Paracetamol 500')).toBeInTheDocument();
    await user.click(screen.getByRole('button', { name: 'Remove rate' }));
    expect(await screen.findByText('No product rates yet')).toBeInTheDocument();
    expect(writes()[0]).toMatchObject({ method: 'DELETE', path: '/price-lists/pl-1/items/i-1' });

    await user.click(screen.getByRole('button', { name: 'Add rate' }));
    const dialog = await screen.findByRole('dialog', { name: 'Add rate to Retail' });
    const save = within(dialog).getByRole('button', { name: 'Save rate' });
    expect(within(dialog).getByLabelText('Effective from')).toHaveValue(new Date().toISOString().slice(0, 10));
    await user.type(within(dialog).getByLabelText(/^Rate/), '80');
    expect(save).toBeDisabled();
    await user.type(within(dialog).getByPlaceholderText('Type 2+ letters, a code or scan a barcode'), 'amox');
    await user.click(await within(dialog).findByText(/Amoxicillin/));
    expect(within(dialog).getByText('MRP ₹85.00')).toBeInTheDocument();
    await user.clear(within(dialog).getByLabelText('Discount (%)'));
    await user.click(save);
    expect(await screen.findByText('Rate saved')).toBeInTheDocument();
    expect(writes()[1]).toMatchObject({
      method: 'POST',
      path: '/price-lists/pl-1/items',
      body: { productId: 'p-2', rate: '80', discountPct: '0' },
    });
  }, 30_000);
});
