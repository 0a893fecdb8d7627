import { configure, screen, waitFor, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { afterEach, describe, expect, it } from 'vitest';
import { pathOf, type ReceivedRequest } from '../../test/loopbackService';
import { startApp, stopApp } from '../../test/startApp';
import type { Branch, Warehouse } from './branches/api';

afterEach(stopApp);
configure({ asyncUtilTimeout: 5_000 });

const HO = '0c7d9a52-7c5b-4c8e-9d8e-0f1a2b3c4d5e';
const NSK = '1d8e0b63-8d6c-4d9f-8e9f-1a2b3c4d5e6f';
const branch = (id: string, code: string, name: string, isHeadOffice: boolean): Branch => ({
  id, code, name, gstin: isHeadOffice ? '27AAPFU0939F1ZV' : null, addressLine1: null, addressLine2: null,
  city: 'Pune', stateCode: '27', state: 'Maharashtra', pincode: null, phone: null, email: null,
  status: 'ACTIVE', isHeadOffice, version: 1,
});
const warehouse = (id: string, branchId: string, code: string, isDefault: boolean): Warehouse => ({
  id, branchId, code, name: `${code} store`, addressLine1: null, addressLine2: null, city: null, pincode: null,
  status: 'ACTIVE', isDefault, version: 2,
});
const BRANCHES = [branch(HO, 'HO', 'Head office', true), branch(NSK, 'NSK', 'Nashik', false)];
const WAREHOUSES = [warehouse('w1', HO, 'MAIN', true), warehouse('w2', NSK, 'NSK-W', false), warehouse('w3', 'elsewhere', 'OLD', false)];
const paged = <Row,>(items: Row[]) => ({ items, page: 0, totalPages: 1, totalItems: items.length });

function answers(request: ReceivedRequest) {
  const route = `${request.method} ${pathOf(request)}`;
  if (route === 'GET /branches') return { status: 200, body: paged(BRANCHES) };
  if (route === 'GET /warehouses') return { status: 200, body: paged(WAREHOUSES) };
  if (route === 'GET /lookups') return { status: 200, body: { branches: BRANCHES.map(({ id, code, name }) => ({ id, code, name })), warehouses: [] } };
  if (request.method !== 'GET') return { status: request.method === 'POST' ? 201 : 204, body: '' };
  return undefined;
}

const MANAGER = ['BRANCH_VIEW', 'BRANCH_MANAGE', 'WAREHOUSE_VIEW', 'WAREHOUSE_MANAGE'];

describe('branches page', () => {
  it('offers no deactivation of the head office or the default warehouse, and switches the others', async () => {
    const { service } = await startApp({ path: '/settings/branches', permissions: MANAGER, answer: answers });
    await screen.findByRole('row', { name: /NSK-W store/ });
    const [branchTable, warehouseTable] = screen.getAllByRole('table') as [HTMLElement, HTMLElement];
    const head = within(branchTable).getByRole('row', { name: /Head office/ });
    expect(within(head).getByText('Head office', { selector: 'span span' })).toBeInTheDocument();
    expect(within(head).queryByRole('button', { name: 'Deactivate' })).not.toBeInTheDocument();
    expect(within(within(warehouseTable).getByRole('row', { name: /MAIN store/ })).queryByRole('button')).not.toBeInTheDocument();
    const nashikStore = within(warehouseTable).getByRole('row', { name: /NSK-W store/ });
    expect(within(nashikStore).getByText('Nashik')).toBeInTheDocument();
    expect(within(within(warehouseTable).getByRole('row', { name: /OLD store/ })).getAllByRole('cell')[2]).toHaveTextContent(/^$/);

    await userEvent.click(within(within(branchTable).getByRole('row', { name: /Nashik/ })).getByRole('button', { name: 'Deactivate' }));
    expect(await screen.findByText('Status changed to inactive')).toBeInTheDocument();
    const patch = service.received.find((request) => request.method === 'PATCH');
    expect(patch?.path).toBe(`/branches/${NSK}/status`);
    expect(patch?.body).toEqual({ status: 'INACTIVE' });
    expect(screen.queryByRole('dialog')).not.toBeInTheDocument();
  });

  it('saves a new branch with blanks as null, and keeps a warehouse without a branch from saving', async () => {
    const { service } = await startApp({ path: '/settings/branches', permissions: MANAGER, answer: answers });
    await userEvent.click(await screen.findByRole('button', { name: 'New branch' }));
    let dialog = await screen.findByRole('dialog', { name: 'New branch' });
    await userEvent.type(within(dialog).getByLabelText(/^Code/), 'PNQ-2');
    await userEvent.type(within(dialog).getByLabelText(/^Name/), 'Pune east');
    await userEvent.selectOptions(within(dialog).getByLabelText(/^State/), '27');
    await userEvent.type(within(dialog).getByLabelText('PIN code'), '4110');
    await userEvent.click(within(dialog).getByRole('button', { name: 'Save' }));
    expect(await screen.findByText('Branch created')).toBeInTheDocument();
    const created = service.received.find((request) => request.method === 'POST' && request.path === '/branches');
    expect(created?.body).toMatchObject({ code: 'PNQ-2', name: 'Pune east', gstin: null, email: null, pincode: '4110', state: 'Maharashtra' });

    await userEvent.click(screen.getByRole('button', { name: 'New warehouse' }));
    dialog = await screen.findByRole('dialog', { name: 'New warehouse' });
    await userEvent.type(within(dialog).getByLabelText(/^Code/), 'W9');
    await userEvent.type(within(dialog).getByLabelText(/^Name/), 'Cold room');
    await userEvent.click(within(dialog).getByRole('button', { name: 'Save' }));
    expect(await within(dialog).findByText('Select a branch')).toBeInTheDocument();
    expect(service.received.some((request) => request.method === 'POST' && request.path === '/warehouses')).toBe(false);
    await userEvent.selectOptions(within(dialog).getByLabelText(/^Branch/), NSK);
    await userEvent.click(within(dialog).getByRole('button', { name: 'Save' }));
    await waitFor(() =>
      expect(service.received.find((request) => request.method === 'POST' && request.path === '/warehouses')?.body).toMatchObject({
        branchId: NSK,
        code: 'W9',
        city: null,
      }),
    );
  });

  it('shows the records read-only without the manage rights', async () => {
    await startApp({ path: '/settings/branches', permissions: ['BRANCH_VIEW', 'WAREHOUSE_VIEW'], answer: answers });
    await screen.findByRole('row', { name: /NSK-W store/ });
    await userEvent.click(within(screen.getAllByRole('table')[0]!).getByRole('row', { name: /Nashik/ }));
    const dialog = await screen.findByRole('dialog', { name: 'Branch NSK' });
    expect(within(dialog).getByLabelText(/^Name/)).toBeDisabled();
    expect(within(dialog).queryByRole('button', { name: 'Save' })).not.toBeInTheDocument();
    expect(screen.queryByRole('button', { name: 'New branch' })).not.toBeInTheDocument();
    expect(screen.queryByRole('button', { name: 'Deactivate' })).not.toBeInTheDocument();
  });
});
