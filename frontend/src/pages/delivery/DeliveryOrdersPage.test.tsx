import { configure, screen, waitFor, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { afterEach, describe, expect, it } from 'vitest';
import { pathOf, writesTo, type Answer, type ReceivedRequest } from '../../test/loopbackService';
import { startApp, stopApp } from '../../test/startApp';
import type { DeliveryAgent, DeliveryOrder, DeliveryStop, PendingInvoice } from './types';

afterEach(stopApp);
configure({ asyncUtilTimeout: 3_000 });

const MANAGER = ['DELIVERY_VIEW', 'DELIVERY_MANAGE', 'DELIVERY_UPDATE'];
const AGENT = ['DELIVERY_VIEW', 'DELIVERY_UPDATE'];

const LOOKUPS = {
  branches: [{ id: 'b1', code: 'HQ', name: 'Head office' }],
  warehouses: [],
  manufacturers: [],
  categories: [],
  dosageForms: [],
  schedules: [],
  taxProfiles: [],
  units: [],
  priceLists: [],
  customerTypes: [],
};
const agent = (id: string, name: string, status: DeliveryAgent['status'] = 'ACTIVE'): DeliveryAgent => ({
  id, name, phone: null, userId: null, username: null, licenseNo: null, status,
});
const AGENTS = [agent('a1', 'Ravi Patil'), agent('a2', 'Old Hand', 'INACTIVE')];
const ROUTES = [
  { id: 'r1', code: 'E', name: 'Pune East', branchId: null, branchName: null, description: null, status: 'ACTIVE', stopCount: 2 },
];
const pending = (id: string, customerName: string | null, routeSequence: number | null = null): PendingInvoice => ({
  id, documentNo: `INV/${id}`, invoiceDate: '2027-01-14', customerName, routeSequence, totalAmount: '1180.00',
});
const ALL_PENDING = [pending('1', 'Apollo Medicals'), pending('2', null), pending('3', 'City Pharmacy')];
const ROUTE_PENDING = [pending('3', 'City Pharmacy', 1), pending('1', 'Apollo Medicals', 2)];

const stop = (id: string, status: DeliveryStop['status'], extra: Partial<DeliveryStop> = {}): DeliveryStop => ({
  id, sequence: Number(id.slice(1)), invoiceNo: `INV/${id}`, customerName: 'Apollo Medicals', phone: '9822000000',
  address: 'MG Road', totalAmount: '1180.00', amountDue: '1000.00', status, receivedBy: null, deliveredAt: null,
  proofNote: null, failureReason: null, ...extra,
});
const order = (extra: Partial<DeliveryOrder> = {}): DeliveryOrder => ({
  id: 'o1', documentNo: 'DLV/HQ/26-27/000001', status: 'PLANNED', deliveryDate: '2027-01-15', branchName: 'Head office',
  routeName: 'Pune East', agentId: null, agentName: null, agentPhone: null, vehicleId: null, vehicleNo: null,
  items: [stop('s1', 'PENDING'), stop('s2', 'PENDING')],
  events: [{ createdAt: '2027-01-15T04:30:00Z', eventType: 'STOP_FAILED', invoiceNo: 'INV/s2', note: null, userName: 'Vikram Shinde' }],
  ...extra,
});

async function openPage(permissions: string[], detail: DeliveryOrder | null, pendingAnswer = ALL_PENDING) {
  const answer = (request: ReceivedRequest): Answer | undefined => {
    const route = `${request.method} ${pathOf(request)}`;
    if (route === 'GET /lookups') return { body: LOOKUPS };
    if (route === 'GET /delivery/agents') return { body: AGENTS };
    if (route === 'GET /delivery/vehicles') return { body: [] };
    if (route === 'GET /delivery/routes') return { body: ROUTES };
    if (route === 'GET /delivery/pending-invoices') return { body: request.query.routeId === 'r1' ? ROUTE_PENDING : pendingAnswer };
    if (route === 'GET /delivery/orders') {
      const rows = detail === null ? [] : [{ ...detail, stops: detail.items.length, delivered: 0, partial: 0, failed: 0 }];
      return { body: rows.map(({ id, documentNo, deliveryDate, routeName, agentName, vehicleNo, stops, delivered, partial, failed, status }) => ({ id, documentNo, deliveryDate, routeName, agentName, vehicleNo, stops, delivered, partial, failed, status })) };
    }
    if (route === 'GET /delivery/orders/o1' && detail !== null) return { body: detail };
    if (request.method === 'POST' && pathOf(request) === '/delivery/orders') return { status: 201, body: { id: 'o1' } };
    if (request.method === 'POST') return { body: detail ?? {} };
    return undefined;
  };
  const started = await startApp({ path: '/delivery/orders', permissions, answer });
  await screen.findByRole('heading', { name: 'Deliveries' }, { timeout: 5_000 });
  return { ...started, user: userEvent.setup() };
}

const dialog = async (name: string | RegExp) => within(await screen.findByRole('dialog', { name }));

describe('the deliveries page', { timeout: 20_000 }, () => {
  it('offers nothing to plan when every posted invoice is on a delivery', async () => {
    const { user } = await openPage(MANAGER, null, []);
    expect(await screen.findByText('No deliveries')).toBeInTheDocument();
    await user.click(screen.getByRole('button', { name: 'Plan delivery' }));
    const plan = await dialog('Plan delivery');
    expect(await plan.findByText('Nothing to deliver')).toBeInTheDocument();
    expect(plan.getByText('Every posted invoice is already on a delivery.')).toBeInTheDocument();
    expect(plan.getByRole('button', { name: 'Create with 0 invoice(s)' })).toBeDisabled();
  });

  it('plans a run: a route change clears the ticks; tick-all sends the list order; the new run opens', async () => {
    const { user, service } = await openPage(MANAGER, order());
    await user.click(screen.getByRole('button', { name: 'Plan delivery' }));
    const plan = await dialog('Plan delivery');
    await user.click(await plan.findByRole('checkbox', { name: 'Select INV/3' }));
    await user.click(plan.getByRole('checkbox', { name: 'Select INV/1' }));
    expect(plan.getByText('Walk-in')).toBeInTheDocument();
    expect(plan.getByRole('button', { name: 'Create with 2 invoice(s)' })).toBeEnabled();
    await user.selectOptions(plan.getByLabelText('Route'), 'r1');
    await waitFor(() => expect(plan.queryByRole('checkbox', { name: 'Select INV/2' })).not.toBeInTheDocument());
    expect(plan.getByRole('button', { name: 'Create with 0 invoice(s)' })).toBeDisabled();
    expect(plan.getByText('stop 1')).toBeInTheDocument();
    await user.click(plan.getByRole('checkbox', { name: 'Select all' }));
    expect(plan.getByRole('checkbox', { name: 'Select all' })).toBeChecked();
    await user.click(plan.getByRole('button', { name: 'Create with 2 invoice(s)' }));
    await waitFor(() => expect(writesTo(service)).toHaveLength(1));
    expect(writesTo(service)[0]!.body).toMatchObject({ routeId: 'r1', branchId: null, agentId: null, notes: null, invoiceIds: ['3', '1'] });
    // The new run opens.
    expect(await screen.findByRole('dialog', { name: 'Delivery DLV/HQ/26-27/000001' })).toBeInTheDocument();
  });

  it('sends a chosen agent at once, keeping an inactive assigned one offered', async () => {
    const { user, service } = await openPage(MANAGER, order({ agentId: 'a2', agentName: 'Old Hand' }));
    await user.click(await screen.findByRole('cell', { name: 'DLV/HQ/26-27/000001' }));
    const run = await dialog(/^Delivery DLV/);
    const agents = await run.findByLabelText('Agent');
    await waitFor(() => expect(within(agents).getAllByRole('option').map((o) => o.textContent)).toEqual(['Not assigned', 'Ravi Patil', 'Old Hand']));
    await user.selectOptions(agents, 'a1');
    await waitFor(() => expect(writesTo(service).at(-1)?.body).toEqual({ agentId: 'a1', vehicleId: null }));
    expect(writesTo(service).at(-1)?.path).toBe('/delivery/orders/o1/assign');
    expect(run.getByText(/ · stop failed · INV\/s2 · Vikram Shinde$/)).toBeInTheDocument();
    expect(run.getByRole('button', { name: 'Remove INV/s1' })).toBeInTheDocument();
  });

  it('keeps Dispatch disabled until an agent is assigned', async () => {
    const { user } = await openPage(MANAGER, order());
    await user.click(await screen.findByRole('cell', { name: 'DLV/HQ/26-27/000001' }));
    const dispatch = await (await dialog(/^Delivery DLV/)).findByRole('button', { name: 'Dispatch' });
    expect(dispatch).toBeDisabled();
    expect(dispatch).toHaveAttribute('title', 'Assign an agent first');
  });

  it('records a stop: required fields by outcome, a hidden value still sent; complete waits for every stop', async () => {
    const dispatched = order({ status: 'DISPATCHED', agentId: 'a1', agentName: 'Ravi Patil', items: [stop('s1', 'PENDING'), stop('s2', 'FAILED', { failureReason: 'Shop closed' })] });
    const { user, service } = await openPage(AGENT, dispatched);
    await user.click(await screen.findByRole('cell', { name: 'DLV/HQ/26-27/000001' }));
    const run = await dialog(/^Delivery DLV/);
    const complete = await run.findByRole('button', { name: 'Complete' });
    expect(complete).toBeDisabled();
    expect(complete).toHaveAttribute('title', 'Record every stop first');
    expect(run.getByText(/Goods brought back from partial or failed stops/)).toBeInTheDocument();
    // An agent's login: no assignment selects, no dispatch, no cancel.
    expect(run.queryByLabelText('Agent')).not.toBeInTheDocument();
    expect(run.getByText('Agent: Ravi Patil · Vehicle: —')).toBeInTheDocument();
    expect(run.queryByRole('button', { name: 'Cancel delivery' })).not.toBeInTheDocument();
    expect(screen.queryByRole('button', { name: 'Plan delivery' })).not.toBeInTheDocument();

    await user.click(run.getByRole('button', { name: 'Record' }));
    const record = await dialog('Stop 1: INV/s1');
    const save = record.getByRole('button', { name: 'Save' });
    expect(save).toBeDisabled(); // DELIVERED with no receiver
    await user.type(record.getByLabelText(/^Received by/), 'Mr Kale');
    expect(save).toBeEnabled();
    await user.selectOptions(record.getByLabelText('Outcome'), 'FAILED');
    expect(record.queryByLabelText(/^Received by/)).not.toBeInTheDocument();
    expect(save).toBeDisabled(); // FAILED with no reason
    await user.type(record.getByLabelText(/^Why it was not delivered/), 'Shop closed');
    await user.click(save);
    await waitFor(() => expect(writesTo(service)).toHaveLength(1));
    expect(writesTo(service)[0]).toMatchObject({
      path: '/delivery/orders/o1/items/s1/status',
      body: { status: 'FAILED', receivedBy: 'Mr Kale', proofNote: null, failureReason: 'Shop closed' },
    });
    await waitFor(() => expect(screen.queryByRole('dialog', { name: 'Stop 1: INV/s1' })).not.toBeInTheDocument());
  });

  it('uploads a chosen proof image before recording, and refuses one that is not an image', async () => {
    const dispatched = order({ status: 'DISPATCHED', agentId: 'a1', agentName: 'Ravi Patil' });
    const { service } = await openPage(AGENT, dispatched);
    // The picker's own filter is off, as a phone's camera roll may offer any file.
    const user = userEvent.setup({ applyAccept: false });
    await user.click(await screen.findByRole('cell', { name: 'DLV/HQ/26-27/000001' }));
    await user.click((await (await dialog(/^Delivery DLV/)).findAllByRole('button', { name: 'Record' }))[0]!);
    const record = await dialog('Stop 1: INV/s1');
    await user.type(record.getByLabelText(/^Received by/), 'Owner');
    const file = record.getByLabelText('Photo or signature');
    await user.upload(file, new File(['%PDF'], 'challan.pdf', { type: 'application/pdf' }));
    expect(record.getByText('Choose a JPEG, PNG or WebP image')).toBeInTheDocument();
    expect(record.getByRole('button', { name: 'Save' })).toBeDisabled();
    await user.upload(file, new File([new Uint8Array([0x89, 0x50, 0x4e, 0x47])], 'sign.png', { type: 'image/png' }));
    await user.click(record.getByRole('button', { name: 'Save' }));
    await waitFor(() => expect(writesTo(service)).toHaveLength(2));
    expect(writesTo(service).map((request) => request.path)).toEqual([
      '/delivery/orders/o1/items/s1/proof',
      '/delivery/orders/o1/items/s1/status',
    ]);
    expect(writesTo(service)[0]!.headers['content-type']).toBe('image/png');
  });
});
