import { screen, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { afterEach, describe, expect, it } from 'vitest';
import { startApp, stopApp } from '../../../test/startApp';
import type { Manufacturer } from './manufacturerForm';
import { pathOf, writesTo } from '../../../test/loopbackService';

afterEach(stopApp);

const MAKER: Manufacturer = {
  id: 'm-1',
  code: 'MFR-01',
  name: 'Sun Remedies',
  shortName: 'Sun',
  gstin: null,
  phone: null,
  email: null,
  address: null,
  active: false,
  version: 7,
};


async function openManufacturers(permissions: string[]) {
  const started = await startApp({
    path: '/manufacturers',
    permissions,
    answer: (request) => {
      if (request.method !== 'GET') return { status: 200 };
      if (pathOf(request) === '/manufacturers') return { status: 200, body: { items: [MAKER], page: 0, totalPages: 1, totalItems: 1 } };
      return undefined;
    },
  });
  const table = await screen.findByRole('table', {}, { timeout: 5_000 });
  const writes = () => writesTo(started.service);
  return { ...started, table, writes, user: userEvent.setup() };
}

describe('manufacturers page', { timeout: 20_000 }, () => {
  it('lists manufacturers and lets a product viewer only look', async () => {
    const { table, user } = await openManufacturers(['PRODUCT_VIEW']);
    expect(within(table).getAllByRole('columnheader').map((cell) => cell.textContent)).toEqual(['Code', 'Name', 'GSTIN', 'Phone', 'Status']);
    expect(within(table).getByRole('row', { name: /Sun Remedies/ })).toHaveTextContent('MFR-01Sun Remedies——INACTIVE');
    expect(screen.queryByRole('button', { name: 'New manufacturer' })).not.toBeInTheDocument();
    await user.click(within(table).getByRole('row', { name: /Sun Remedies/ }));
    const dialog = await screen.findByRole('dialog', { name: 'Sun Remedies' });
    expect(within(dialog).getByLabelText('Active')).toBeDisabled();
    expect(within(dialog).queryByRole('button', { name: 'Save' })).not.toBeInTheDocument();
  });

  it('creates an active manufacturer with a blank code as null and an upper-case GSTIN', async () => {
    const { user, writes } = await openManufacturers(['MANUFACTURER_VIEW', 'MANUFACTURER_MANAGE']);
    await user.click(screen.getByRole('button', { name: 'New manufacturer' }));
    const dialog = await screen.findByRole('dialog', { name: 'New manufacturer' });
    expect(within(dialog).getByLabelText('Active')).toBeChecked();
    await user.type(within(dialog).getByLabelText(/^Name/), 'Cipla Ltd');
    await user.type(within(dialog).getByLabelText('GSTIN'), '27abcde1234f1z5');
    await user.type(within(dialog).getByLabelText('Code'), 'BAD CODE');
    await user.click(within(dialog).getByRole('button', { name: 'Save' }));
    expect(await within(dialog).findByText('Up to 20 letters, digits or hyphens')).toBeInTheDocument();
    await user.clear(within(dialog).getByLabelText('Code'));
    await user.click(within(dialog).getByRole('button', { name: 'Save' }));
    expect(await screen.findByText('Manufacturer saved')).toBeInTheDocument();
    expect(writes()).toHaveLength(1);
    expect(writes()[0]).toMatchObject({
      method: 'POST',
      path: '/manufacturers',
      body: { code: null, name: 'Cipla Ltd', gstin: '27ABCDE1234F1Z5', shortName: null, active: true },
    });
  });
});
