import { configure, screen, waitFor, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { afterEach, describe, expect, it } from 'vitest';
import { pathOf, writesTo, type Answer, type ReceivedRequest } from '../../test/loopbackService';
import { startApp, stopApp } from '../../test/startApp';

afterEach(stopApp);
configure({ asyncUtilTimeout: 3_000 });

const LOOKUPS = { branches: [{ id: 'b1', code: 'HQ', name: 'Head office' }], warehouses: [] };
const CUSTOMERS = [
  { id: 'c1', name: 'Apollo Medicals' },
  { id: 'c2', name: 'City Pharmacy' },
  { id: 'c3', name: 'Sai Clinic' },
];
const ROUTE = {
  id: 'r1', code: 'E', name: 'Pune East', branchId: null, branchName: 'Head office', description: null, status: 'ACTIVE', stopCount: 3, version: 4,
  stops: [
    { customerId: 'c1', customerName: 'Apollo Medicals', notes: 'Back door' },
    { customerId: 'c2', customerName: 'City Pharmacy', notes: null },
  ],
};
const AGENTS = [{ id: 'a1', name: 'Ravi Patil', phone: null, userId: null, username: null, licenseNo: null, status: 'ACTIVE', version: 1 }];
const VEHICLES = [{ id: 'v1', registrationNo: 'MH12AB1234', description: null, capacityNote: null, status: 'ACTIVE', version: 1 }];

async function openSetup(permissions: string[]) {
  const answer = (request: ReceivedRequest): Answer | undefined => {
    const route = `${request.method} ${pathOf(request)}`;
    if (route === 'GET /lookups') return { body: LOOKUPS };
    if (route === 'GET /delivery/routes') return { body: [ROUTE] };
    if (route === 'GET /delivery/routes/r1') return { body: ROUTE };
    if (route === 'GET /delivery/agents') return { body: AGENTS };
    if (route === 'GET /delivery/vehicles') return { body: VEHICLES };
    if (route === 'GET /customers') return { body: { items: CUSTOMERS, page: 0, totalPages: 1, totalItems: 3 } };
    if (route === 'GET /users') return { body: { items: [{ id: 'u1', fullName: 'Ravi Patil', username: 'ravi' }], page: 0, totalPages: 1, totalItems: 1 } };
    if (request.method !== 'GET') return { body: {} };
    return undefined;
  };
  const started = await startApp({ path: '/delivery/setup', permissions, answer });
  await screen.findByRole('cell', { name: 'Pune East' }, { timeout: 5_000 });
  return { ...started, user: userEvent.setup() };
}

describe('the routes and fleet page', { timeout: 20_000 }, () => {
  it('reorders a route with move up and down and sends the stops in the new order', async () => {
    const { user, service } = await openSetup(['DELIVERY_VIEW', 'DELIVERY_MANAGE']);
    // An agent without a phone or login.
    const ravi = (await screen.findByRole('cell', { name: 'Ravi Patil' })).closest('tr')!;
    expect(within(ravi).getAllByRole('cell').map((cell) => cell.textContent)).toEqual(['Ravi Patil', '—', '—', 'ACTIVE']);
    await user.click(screen.getByRole('cell', { name: 'Pune East' }));
    const route = within(await screen.findByRole('dialog', { name: 'Route E' }));
    const ups = route.getAllByRole('button', { name: 'Move up' });
    const downs = route.getAllByRole('button', { name: 'Move down' });
    expect(ups[0]).toBeDisabled();
    expect(downs.at(-1)).toBeDisabled();
    // Apollo and City are stops already: only Sai is offered.
    const add = route.getByLabelText('Add customer');
    await waitFor(() => expect(within(add).getAllByRole('option').map((o) => o.textContent)).toEqual(['Select…', 'Sai Clinic']));
    expect(route.getByRole('button', { name: 'Add stop' })).toBeDisabled();
    await user.selectOptions(add, 'c3');
    await user.click(route.getByRole('button', { name: 'Add stop' }));
    await user.click(route.getAllByRole('button', { name: 'Move up' })[2]!); // Sai above City
    await user.click(route.getAllByRole('button', { name: 'Move down' })[0]!); // Apollo below Sai
    await user.click(route.getByRole('button', { name: 'Save' }));
    await waitFor(() => expect(writesTo(service)).toHaveLength(1));
    expect(writesTo(service)[0]).toMatchObject({
      method: 'PUT',
      path: '/delivery/routes/r1',
      body: {
        code: 'E',
        version: 4,
        branchId: null,
        stops: [
          { customerId: 'c3', notes: null },
          { customerId: 'c1', notes: 'Back door' },
          { customerId: 'c2', notes: null },
        ],
      },
    });
  });

  it('saves an agent with a blank phone as null', async () => {
    const { user, service } = await openSetup(['DELIVERY_VIEW', 'DELIVERY_MANAGE']);
    await user.click(screen.getByRole('button', { name: 'Agent' }));
    const agent = within(await screen.findByRole('dialog', { name: 'New delivery agent' }));
    const save = agent.getByRole('button', { name: 'Save' });
    await user.type(agent.getByLabelText(/^Name/), '  ');
    expect(save).toBeDisabled();
    await user.type(agent.getByLabelText(/^Name/), 'Sunil');
    await user.type(agent.getByLabelText('Phone'), '   ');
    await waitFor(() => expect(within(agent.getByLabelText('Login (optional)')).getAllByRole('option')).toHaveLength(2));
    await user.selectOptions(agent.getByLabelText('Login (optional)'), 'u1');
    await user.click(save);
    await waitFor(() => expect(writesTo(service)).toHaveLength(1));
    expect(writesTo(service)[0]).toMatchObject({
      method: 'POST',
      path: '/delivery/agents',
      body: { name: '  Sunil', phone: null, userId: 'u1', licenseNo: null, status: 'ACTIVE' },
    });
  });

  it('shows a route read-only to a viewer, and agents and vehicles do not open', async () => {
    const { user } = await openSetup(['DELIVERY_VIEW']);
    expect(screen.queryByRole('button', { name: 'Route' })).not.toBeInTheDocument();
    await user.click(await screen.findByRole('cell', { name: 'Ravi Patil' }));
    await user.click(await screen.findByRole('cell', { name: 'MH12AB1234' }));
    expect(screen.queryByRole('dialog')).not.toBeInTheDocument();
    await user.click(screen.getByRole('cell', { name: 'Pune East' }));
    const route = within(await screen.findByRole('dialog', { name: 'Route E' }));
    expect(route.getByText('City Pharmacy')).toBeInTheDocument();
    expect(route.getByLabelText(/^Code/)).toBeDisabled();
    expect(route.queryByRole('button', { name: 'Save' })).not.toBeInTheDocument();
    expect(route.queryByRole('button', { name: 'Move up' })).not.toBeInTheDocument();
    expect(route.queryByLabelText('Add customer')).not.toBeInTheDocument();
  });
});
