import { screen, waitFor } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { useState } from 'react';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { startLoopbackService, type LoopbackService } from '../../test/loopbackService';
import { renderWithProviders } from '../ui/testing/renderWithProviders';
import type { CustomerOption } from './activeCustomers';
import { CustomerPicker, matchingCustomers, searchesService } from './CustomerPicker';

const customer = (n: number, extra: Partial<CustomerOption> = {}): CustomerOption => ({
  id: `c${n}`,
  code: `C-${String(n).padStart(3, '0')}`,
  name: `Customer ${n}`,
  stateCode: '27',
  phone: null,
  ...extra,
});

const ASHA = customer(1, { name: 'Asha Medicals', gstin: '27AAAAA0000A1Z5', phone: '9820012345' });
const BHARAT = customer(2, { name: 'Bharat Pharma' });

describe('matchingCustomers and searchesService', () => {
  it.each([
    ['asha', ['c1']],
    ['C-002', ['c2']],
    ['27aaaaa', ['c1']],
    ['98200', ['c1']],
    ['  ', ['c1', 'c2']],
    ['zz', []],
  ])('%j finds %j', (text, ids) => {
    expect(matchingCustomers([ASHA, BHARAT], text).map((c) => c.id)).toEqual(ids);
  });

  it.each([
    [199, 'asha', false],
    [200, 'a', false],
    [200, 'as', true],
  ])('with %i loaded, %j asks the service: %s', (loaded, text, asks) => {
    expect(searchesService(loaded, text)).toBe(asks);
  });
});

let service: LoopbackService;
let picked: Array<CustomerOption | null>;

function Harness() {
  const [value, setValue] = useState('');
  return (
    <CustomerPicker
      label="Customer"
      value={value}
      onChange={(chosen) => {
        picked.push(chosen);
        setValue(chosen?.id ?? '');
      }}
    />
  );
}

beforeEach(async () => {
  picked = [];
  service = await startLoopbackService();
});

afterEach(async () => {
  await service.close();
});

describe('CustomerPicker', () => {
  it('finds a customer beyond the first 200 through the service and takes it with the arrows and Enter', async () => {
    const first200 = Array.from({ length: 200 }, (_, index) => customer(index + 10));
    const far = customer(900, { name: 'Zenith Chemists' });
    service.handle((request) =>
      request.query.q === undefined
        ? { body: { items: first200, page: 0, totalPages: 2, totalItems: 201 } }
        : { body: { items: request.query.q === 'zen' ? [far] : [], page: 0, totalPages: 1, totalItems: 1 } },
    );
    const user = userEvent.setup();
    renderWithProviders(<Harness />);
    const box = screen.getByRole('combobox', { name: 'Customer' });
    await waitFor(() => expect(box).not.toHaveAttribute('aria-busy'));
    await user.type(box, 'zen');
    expect(await screen.findByRole('option', { name: /Zenith Chemists \(C-900\)/ })).toBeInTheDocument();
    expect(service.received.at(-1)?.query).toMatchObject({ q: 'zen', status: 'ACTIVE' });
    await user.keyboard('{ArrowDown}{Enter}');
    expect(picked).toEqual([far]);
    expect(box).toHaveValue('Zenith Chemists (C-900)');
    expect(screen.queryByRole('listbox')).not.toBeInTheDocument();
  });

  it('searches a small workspace on the device and closes on Escape without choosing', async () => {
    service.handle(() => ({ body: { items: [ASHA, BHARAT], page: 0, totalPages: 1, totalItems: 2 } }));
    const user = userEvent.setup();
    renderWithProviders(<Harness />);
    const box = screen.getByRole('combobox', { name: 'Customer' });
    await waitFor(() => expect(box).not.toHaveAttribute('aria-busy'));
    await user.type(box, '9820');
    expect(screen.getAllByRole('option').map((option) => option.textContent)).toEqual([
      'Asha Medicals (C-001)27AAAAA0000A1Z5 · 9820012345 · state 27',
    ]);
    await user.keyboard('{Escape}');
    expect(screen.queryByRole('listbox')).not.toBeInTheDocument();
    expect(picked).toEqual([]);
    await user.type(box, 'bharat{Enter}');
    expect(picked).toEqual([BHARAT]);
    expect(service.received).toHaveLength(1);
  });
});
