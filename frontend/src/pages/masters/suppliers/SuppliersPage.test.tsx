import { screen, waitFor, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { afterEach, describe, expect, it } from 'vitest';
import { startApp, stopApp } from '../../../test/startApp';
import type { Answer, ReceivedRequest } from '../../../test/loopbackService';
import { supplierSchema, startingValues, type Supplier } from './supplierForm';
import { pathOf, writesTo } from '../../../test/loopbackService';

afterEach(stopApp);

const SUPPLIER: Supplier = {
  id: 's-1',
  code: 'SUP-0001',
  name: 'Karnataka Pharma Agencies',
  contactPerson: 'Ravi',
  phone: '98450 11111',
  email: null,
  status: 'ACTIVE',
  stateCode: '29',
  state: 'Karnataka',
  gstin: '29ABCDE1234F1Z5',
  pan: null,
  creditDays: 30,
  drugLicenceNo: null,
  drugLicenceNo2: null,
  drugLicenceValidTo: null,
  addressLine1: null,
  addressLine2: null,
  city: 'Bengaluru',
  pincode: null,
  notes: null,
  version: 4,
};


async function openSuppliers(permissions: string[], write: (request: ReceivedRequest) => Answer = () => ({ status: 201 })) {
  const started = await startApp({
    path: '/suppliers',
    permissions,
    answer: (request) => {
      if (request.method === 'GET' && pathOf(request) === '/suppliers') {
        return { status: 200, body: { items: [SUPPLIER], page: 0, totalPages: 1, totalItems: 1 } };
      }
      if (request.method !== 'GET') return write(request);
      return undefined;
    },
  });
  const table = await screen.findByRole('table', {}, { timeout: 5_000 });
  const writes = () => writesTo(started.service);
  const reads = () => started.service.received.filter((request) => request.method === 'GET' && pathOf(request) === '/suppliers');
  return { ...started, table, writes, reads, user: userEvent.setup() };
}

describe('supplier validation', () => {
  const valid = { ...startingValues(null), name: 'Acme', stateCode: '27' };
  const firstMessage = (values: object) => {
    const result = supplierSchema.safeParse({ ...valid, ...values });
    return result.success ? undefined : result.error.issues[0]?.message;
  };

  it.each([
    [{ creditDays: '366' }, '0-365 days'],
    [{ creditDays: '-1' }, '0-365 days'],
    [{ creditDays: '2.5' }, '0-365 days'],
    [{ code: 'SUP 01' }, 'Up to 20 letters, digits or hyphens'],
    [{ code: 'SUP_01' }, 'Up to 20 letters, digits or hyphens'],
    [{ gstin: '29ABCDE1234F1Z5' }, 'GSTIN does not match the selected state'],
    [{ pan: 'ABCDE1234' }, 'Invalid PAN'],
    [{ stateCode: '' }, 'Select a state'],
    [{ name: '   ' }, 'Required'],
  ])('refuses %o with %s', (values, message) => {
    expect(firstMessage(values)).toBe(message);
  });

  it.each([{ creditDays: '' }, { creditDays: '365' }, { gstin: '', stateCode: '29' }, { code: 'SUP-01' }])(
    'accepts %o',
    (values) => expect(firstMessage(values)).toBeUndefined(),
  );
});

describe('suppliers page', { timeout: 20_000 }, () => {
  it('lists suppliers and searches from the first page', async () => {
    const { table, reads, user } = await openSuppliers(['SUPPLIER_VIEW']);
    const headers = within(table).getAllByRole('columnheader').map((cell) => cell.textContent);
    expect(headers).toEqual(['Code', 'Name', 'GSTIN', 'Location', 'Credit days', 'Status']);
    expect(within(table).getByRole('row', { name: /Karnataka Pharma/ })).toHaveTextContent('Bengaluru, Karnataka');
    await user.type(screen.getByPlaceholderText('Search name, code, GSTIN or phone'), 'kar');
    await waitFor(() =>
      expect(Object.fromEntries(new URL(reads().at(-1)!.path, 'http://x').searchParams)).toEqual({
        q: 'kar',
        sort: 'name,asc',
        page: '0',
        size: '50',
      }),
    );
  });

  it('opens a supplier read-only for a user with SUPPLIER_VIEW only', async () => {
    const { table, user, writes } = await openSuppliers(['SUPPLIER_VIEW']);
    expect(screen.queryByRole('button', { name: 'New supplier' })).not.toBeInTheDocument();
    await user.click(within(table).getByRole('row', { name: /Karnataka Pharma/ }));
    const dialog = await screen.findByRole('dialog', { name: 'Karnataka Pharma Agencies' });
    expect(within(dialog).getByLabelText(/^Name/)).toBeDisabled();
    expect(within(dialog).getByLabelText('Credit days')).toHaveValue('30');
    expect(within(dialog).queryByRole('button', { name: 'Save' })).not.toBeInTheDocument();
    await user.click(within(dialog).getAllByRole('button', { name: 'Close' }).at(-1)!);
    expect(screen.queryByRole('dialog')).not.toBeInTheDocument();
    expect(writes()).toHaveLength(0);
  });

  it('creates a supplier with cleaned values, the state name and blanks as null', async () => {
    const { user, writes } = await openSuppliers(['SUPPLIER_VIEW', 'SUPPLIER_MANAGE']);
    await user.click(screen.getByRole('button', { name: 'New supplier' }));
    const dialog = await screen.findByRole('dialog', { name: 'New supplier' });
    await user.type(within(dialog).getByLabelText(/^Name/), '  Mumbai Stockist  ');
    await user.selectOptions(within(dialog).getByLabelText(/^State/), '27 - Maharashtra');
    await user.type(within(dialog).getByLabelText('GSTIN'), ' 27abcde1234f1z5 ');
    await user.type(within(dialog).getByLabelText('PAN'), 'abcde1234f');
    await user.click(within(dialog).getByRole('button', { name: 'Save' }));

    expect(await screen.findByText('Supplier saved')).toBeInTheDocument();
    expect(writes()).toHaveLength(1);
    const [sent] = writes();
    expect(sent).toMatchObject({ method: 'POST', path: '/suppliers' });
    expect(sent?.body).toMatchObject({
      name: 'Mumbai Stockist',
      code: null,
      gstin: '27ABCDE1234F1Z5',
      pan: 'ABCDE1234F',
      stateCode: '27',
      state: 'Maharashtra',
      creditDays: '0',
      status: 'ACTIVE',
      email: null,
      notes: null,
    });
    expect(sent?.body).not.toHaveProperty('version');
    expect(sent?.body).not.toHaveProperty('id');
  });

  it('keeps the dialog open with the service field errors and no request for local faults', async () => {
    const { table, user, writes } = await openSuppliers(['SUPPLIER_VIEW', 'SUPPLIER_MANAGE'], () => ({
      status: 422,
      body: { detail: 'Validation failed', errors: { code: 'This code is already in use' } },
    }));
    await user.click(within(table).getByRole('row', { name: /Karnataka Pharma/ }));
    const dialog = await screen.findByRole('dialog', { name: 'Karnataka Pharma Agencies' });
    const days = within(dialog).getByLabelText('Credit days');
    await user.clear(days);
    await user.type(days, '366');
    await user.click(within(dialog).getByRole('button', { name: 'Save' }));
    expect(await within(dialog).findByText('0-365 days')).toBeInTheDocument();
    expect(writes()).toHaveLength(0);

    await user.clear(days);
    await user.click(within(dialog).getByRole('button', { name: 'Save' }));
    expect(await within(dialog).findByText('This code is already in use')).toBeInTheDocument();
    expect(writes()[0]).toMatchObject({ method: 'PUT', path: '/suppliers/s-1', body: { version: 4, creditDays: null } });
  });
});
