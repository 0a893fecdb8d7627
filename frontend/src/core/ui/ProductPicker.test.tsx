import { screen, waitFor } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { useState } from 'react';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { NO_MATCH_TEXT, PICKER_PLACEHOLDER, ProductPicker, type ProductPick } from './ProductPicker';
import { startLoopbackService, type LoopbackService, type ReceivedRequest } from '../../test/loopbackService';
import { renderWithProviders } from './testing/renderWithProviders';

const row = (id: string, code: string, name: string, extra: Partial<ProductPick> = {}): ProductPick => ({
  id,
  code,
  name,
  strength: '500 mg',
  manufacturerName: 'Cipla',
  mrp: '32.5000',
  ...extra,
});

const PARA = row('p1', 'PARA500', 'Paracetamol');
const PANTO = row('p2', 'PAN40', 'Pantoprazole', { strength: '40 mg', manufacturerName: null });

const paged = (items: ProductPick[]) => ({ status: 200, body: { items, page: 0, totalPages: 1, totalItems: items.length } });

let service: LoopbackService;
let picked: Array<ProductPick | null>;

/** Answers by the exact text (Enter lookups) or by a plain contains (list searches). */
function answerBy(exact: Record<string, ProductPick[]>) {
  return (request: ReceivedRequest) => {
    const q = request.query.q ?? '';
    if (request.query.size === '2') return paged(exact[q] ?? []);
    return paged([PARA, PANTO].filter((item) => item.name.toLowerCase().includes(q.toLowerCase()) || item.code === q));
  };
}

function Harness({ warehouseId }: { warehouseId?: string }) {
  const [value, setValue] = useState<ProductPick | null>(null);
  return (
    <form onSubmit={() => picked.push({ ...PARA, id: 'submitted' })}>
      <ProductPicker
        warehouseId={warehouseId}
        value={value}
        onChange={(product) => {
          picked.push(product);
          setValue(product);
        }}
      />
    </form>
  );
}

beforeEach(async () => {
  picked = [];
  service = await startLoopbackService();
});

afterEach(async () => {
  await service.close();
});

const box = () => screen.getByPlaceholderText(PICKER_PLACEHOLDER);
const enterReads = () => service.received.filter((request) => request.query.size === '2');

describe('product picker', () => {
  it('searches active products from two characters and picks one from the list', async () => {
    service.handle(answerBy({}));
    const user = userEvent.setup();
    renderWithProviders(<Harness />);
    expect(screen.getByLabelText('Product')).toBe(box());

    await user.type(box(), 'p');
    expect(service.received).toHaveLength(0);
    await user.type(box(), 'ar');
    const option = await screen.findByRole('option', { name: /Paracetamol 500 mg/ });
    expect(option).toHaveTextContent('PARA500 · Cipla');
    expect(option).toHaveTextContent('₹32.50');
    expect(service.received.at(-1)?.query).toEqual({ q: 'par', status: 'ACTIVE', size: '10' });

    await user.click(option);
    expect(picked).toEqual([PARA]);
    expect(screen.getByText('Paracetamol 500 mg')).toBeInTheDocument();
    expect(screen.getByText('· MRP ₹32.50', { exact: false })).toBeInTheDocument();

    await user.click(screen.getByRole('button', { name: 'Change' }));
    expect(picked.at(-1)).toBeNull();
    expect(box()).toHaveValue('');
  });

  it('says so when nothing matches', async () => {
    service.handle(answerBy({}));
    const user = userEvent.setup();
    renderWithProviders(<Harness />);
    await user.type(box(), 'zz');
    expect(await screen.findByText(NO_MATCH_TEXT)).toBeInTheDocument();
  });

  it.each([
    ['a scanned barcode that one product carries', '8901234567890', { '8901234567890': [PANTO] }, PANTO],
    ['an exact code, trimmed', ' PARA500 ', { PARA500: [PARA] }, PARA],
    ['a text two products answer to', 'pa', { pa: [PARA, PANTO] }, undefined],
    ['a code nobody has', 'XX99', {}, undefined],
  ] as const)('Enter on %s', async (_case, typed, exact, expected) => {
    service.handle(answerBy(exact as Record<string, ProductPick[]>));
    const user = userEvent.setup();
    renderWithProviders(<Harness />);
    await user.type(box(), `${typed}{Enter}`);

    await waitFor(() => expect(enterReads()).toHaveLength(1));
    expect(enterReads()[0]?.query).toEqual({ q: typed.trim(), status: 'ACTIVE', size: '2' });
    if (expected !== undefined) {
      await waitFor(() => expect(picked).toEqual([expected]));
      expect(screen.getByRole('button', { name: 'Change' })).toBeInTheDocument();
    } else {
      // Give a wrong pick the time to show up before saying there was none.
      await screen.findByRole('combobox');
      await new Promise((resolve) => setTimeout(resolve, 100));
      expect(picked).toEqual([]);
      expect(box()).toHaveValue(typed);
    }
  });

  it('moves through the results with the arrows, takes the highlighted one on Enter and closes on Escape', async () => {
    const AMLO_5 = row('a5', 'AML5', 'Amlodipine 5 mg Tablet', { strength: '5 mg', salePack: 'Strip of 10', available: '240.000', nearestExpiry: '2027-03-31' });
    const AMLO_10 = row('a10', 'AML10', 'Amlodipine', { strength: '10 mg', salePack: 'Strip of 15', available: '0.000', nearestExpiry: null });
    service.handle((request) => paged(request.query.size === '2' ? [] : [AMLO_5, AMLO_10]));
    const user = userEvent.setup();
    renderWithProviders(<Harness warehouseId="w1" />);
    await user.type(box(), 'amlo');
    const options = await screen.findAllByRole('option');
    expect(service.received.at(-1)?.query).toEqual({ q: 'amlo', status: 'ACTIVE', size: '10', warehouseId: 'w1' });
    // The strength once, the pack, what can be sold from the warehouse and its nearest expiry.
    expect(options.map((option) => option.textContent)).toEqual([
      'Amlodipine 5 mg TabletAML5 · CiplaStrip of 10 · 240 in stock · exp 31/03/2027MRP ₹32.50',
      'Amlodipine 10 mgAML10 · CiplaStrip of 15 · 0 in stockMRP ₹32.50',
    ]);
    await user.keyboard('{Escape}');
    expect(screen.queryByRole('listbox')).not.toBeInTheDocument();
    await user.keyboard('{ArrowDown}');
    await user.type(box(), 'd');
    await user.clear(box());
    await user.type(box(), 'amlo');
    await screen.findAllByRole('option');
    await user.keyboard('{ArrowDown}{ArrowDown}{ArrowDown}{ArrowUp}');
    expect(box()).toHaveAttribute('aria-activedescendant', screen.getAllByRole('option')[0]!.id);
    await user.keyboard('{Enter}');
    expect(picked).toEqual([AMLO_5]);
    await user.click(screen.getByRole('button', { name: 'Change' }));
    expect(box()).toHaveValue('');
  });

  it('does not look anything up on Enter with fewer than two characters', async () => {
    service.handle(answerBy({ P: [PARA] }));
    const user = userEvent.setup();
    renderWithProviders(<Harness />);
    await user.type(box(), 'P{Enter}');
    await new Promise((resolve) => setTimeout(resolve, 100));
    expect(service.received).toHaveLength(0);
    expect(picked).toEqual([]);
  });
});
