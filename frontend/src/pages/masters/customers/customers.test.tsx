import { screen, waitFor, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { afterEach, describe, expect, it } from 'vitest';
import { startApp, stopApp } from '../../../test/startApp';
import type { Answer, ReceivedRequest } from '../../../test/loopbackService';
import { customerSchema, newCustomerValues } from './customerForm';
import type { CustomerDetail } from './types';
import { pathOf, queryOf, writesTo } from '../../../test/loopbackService';

afterEach(stopApp);

const LOOKUPS = {
  branches: [],
  warehouses: [],
  manufacturers: [],
  categories: [],
  dosageForms: [],
  schedules: [],
  taxProfiles: [],
  units: [],
  priceLists: [{ id: 'pl-1', name: 'Retail PTR' }],
  customerTypes: [
    { code: 'MEDICAL_SHOP', name: 'Medical shop' },
    { code: 'HOSPITAL', name: 'Hospital' },
  ],
};

const DETAIL: CustomerDetail = {
  customer: {
    id: 'c-1',
    code: 'CUS-0007',
    name: 'Sri Ganesh Medicals',
    customerType: 'MEDICAL_SHOP',
    contactPerson: null,
    gstin: '29ABCDE1234F1Z5',
    pan: null,
    drugLicenceNo: 'KA-20B-1',
    drugLicenceNo2: null,
    drugLicenceValidTo: null,
    phone: '98450 22222',
    whatsappOptIn: true,
    email: null,
    stateCode: '29',
    state: 'Karnataka',
    creditLimit: '50000.00',
    creditDays: 30,
    priceListId: 'pl-1',
    defaultDiscountPct: '0.000',
    status: 'BLOCKED',
    notes: null,
    version: 2,
  },
  addresses: [
    {
      id: 'a-1',
      addressType: 'BILLING',
      line1: '12 MG Road',
      line2: null,
      city: 'Bengaluru',
      pincode: '560001',
      stateCode: '29',
      state: 'Karnataka',
      isDefault: true,
    },
  ],
};

const PRICES = [
  {
    id: 'sp-1',
    productId: 'p-1',
    productName: 'Paracetamol 500',
    productCode: 'PCM500',
    rate: '12.5000',
    discountPct: '2.000',
    effectiveFrom: '2026-01-01',
    effectiveTo: null,
  },
];


async function openCustomers(
  path: string,
  permissions: string[],
  write: (request: ReceivedRequest) => Answer | undefined = () => undefined,
) {
  const started = await startApp({
    path,
    permissions,
    answer: (request) => {
      const path = pathOf(request);
      if (request.method !== 'GET') return write(request) ?? { status: 204 };
      if (path === '/lookups') return { status: 200, body: LOOKUPS };
      if (path === '/customers') return { status: 200, body: { items: [DETAIL.customer], page: 0, totalPages: 1, totalItems: 1 } };
      if (path === '/customers/c-1') return { status: 200, body: DETAIL };
      if (path === '/customers/c-1/prices') return { status: 200, body: PRICES };
      return undefined;
    },
  });
  const writes = () => writesTo(started.service);
  return { ...started, writes, user: userEvent.setup() };
}

describe('customer validation', () => {
  const valid = { ...newCustomerValues(), name: 'Acme Medicals', stateCode: '27' };
  const parse = (values: object) => customerSchema.safeParse({ ...valid, ...values });
  const firstMessage = (values: object) => {
    const result = parse(values);
    return result.success ? undefined : result.error.issues[0]?.message;
  };

  it.each([
    [{ creditDays: '366' }, '0-365 days'],
    [{ creditDays: '2.5' }, '0-365 days'],
    [{ creditLimit: '100000.005' }, 'Amount with up to 2 decimals'],
    [{ creditLimit: '1234567890123' }, 'Amount with up to 2 decimals'],
    [{ defaultDiscountPct: '100.5' }, '0-100'],
    [{ gstin: '29ABCDE1234F1Z5' }, 'GSTIN does not match the selected state'],
    [{ gstin: '27ABCDE1234F1Z' }, 'Invalid GSTIN'],
    [{ code: 'C 1' }, 'Up to 20 letters, digits or hyphens'],
    [{ email: 'nobody' }, 'Invalid email'],
    [{ stateCode: '' }, 'Select a state'],
  ])('refuses %o with %s', (values, message) => {
    expect(firstMessage(values)).toBe(message);
  });

  it('accepts a lower-case GSTIN with spaces and keeps it trimmed in capitals', () => {
    const result = parse({ gstin: '  27abcde1234f1z5 ' });
    expect(result.success && result.data.gstin).toBe('27ABCDE1234F1Z5');
  });

  it.each([{ creditDays: '' }, { creditLimit: '' }, { creditLimit: '100000.05' }, { gstin: '', stateCode: '29' }])(
    'accepts %o',
    (values) => expect(firstMessage(values)).toBeUndefined(),
  );
});

describe('customers list', { timeout: 20_000 }, () => {
  it('shows the columns and asks for the chosen filters', async () => {
    const { service, user } = await openCustomers('/customers', ['CUSTOMER_VIEW']);
    const table = await screen.findByRole('table', {}, { timeout: 5_000 });
    const row = within(table).getByRole('row', { name: /Sri Ganesh/ });
    expect(row).toHaveTextContent('Medical shop');
    expect(row).toHaveTextContent('₹50,000.00');
    expect(screen.queryByRole('button', { name: 'New customer' })).not.toBeInTheDocument();

    await user.selectOptions(screen.getByRole('combobox', { name: 'Status filter' }), 'Blocked');
    await user.selectOptions(screen.getByRole('combobox', { name: 'Type filter' }), 'Hospital');
    const lists = () => service.received.filter((request) => pathOf(request) === '/customers');
    await waitFor(() =>
      expect(queryOf(lists().at(-1)!)).toEqual({ sort: 'name,asc', page: '0', size: '50', status: 'BLOCKED', type: 'HOSPITAL' }),
    );
    await user.click(row);
    expect(await screen.findByRole('heading', { level: 1, name: 'Sri Ganesh Medicals (CUS-0007)' })).toBeInTheDocument();
  });
});

describe('customer form', { timeout: 20_000 }, () => {
  it('creates a customer with blanks as null, numbered addresses and the state names', async () => {
    const created: CustomerDetail = { ...DETAIL, customer: { ...DETAIL.customer, id: 'c-9', code: 'CUS-0009' } };
    const { user, writes } = await openCustomers('/customers/new', ['CUSTOMER_VIEW', 'CUSTOMER_MANAGE'], (request) =>
      request.method === 'POST' ? { status: 201, body: created } : undefined,
    );
    await screen.findByRole('heading', { level: 1, name: 'New customer' }, { timeout: 5_000 });
    await user.type(screen.getByLabelText(/^Name/), 'Acme Medicals');
    await user.selectOptions(screen.getByLabelText(/^State \(place of supply\)/), '27 - Maharashtra');
    await user.type(screen.getByLabelText('GSTIN'), ' 27abcde1234f1z5 ');
    await user.clear(screen.getByLabelText('Credit days'));
    for (let count = 0; count < 3; count++) await user.click(screen.getByRole('button', { name: 'Add address' }));
    const addresses = screen.getAllByRole('group', { name: /^Address/ });
    expect(addresses.map((group) => within(group).getByLabelText('Type'))).toEqual([
      expect.objectContaining({ value: 'BILLING' }),
      expect.objectContaining({ value: 'SHIPPING' }),
      expect.objectContaining({ value: 'SHIPPING' }),
    ]);
    expect(addresses.map((group) => (within(group).getByLabelText('Default') as HTMLInputElement).checked)).toEqual([true, true, false]);

    await user.click(screen.getByRole('button', { name: 'Save' }));
    // Every address needs a first line and a state.
    expect(await screen.findAllByText('Select a state')).toHaveLength(3);
    expect(writes()).toHaveLength(0);
    for (const [index, group] of addresses.entries()) {
      await user.type(within(group).getByLabelText(/^Line 1/), `Shop ${index + 1}`);
      await user.selectOptions(within(group).getByLabelText(/^State/), '27 - Maharashtra');
    }
    await user.click(screen.getAllByRole('button', { name: 'Remove address' })[2]!);
    await user.click(screen.getByRole('button', { name: 'Save' }));

    expect(await screen.findByText('Customer CUS-0009 created')).toBeInTheDocument();
    await waitFor(() => expect(window.location.pathname).toBe('/customers/c-9'));
    expect(writes()).toHaveLength(1);
    const body = writes()[0]!.body as Record<string, unknown>;
    expect(body).toMatchObject({
      code: null,
      name: 'Acme Medicals',
      customerType: 'MEDICAL_SHOP',
      gstin: '27ABCDE1234F1Z5',
      pan: null,
      stateCode: '27',
      state: 'Maharashtra',
      creditLimit: '0',
      creditDays: null,
      defaultDiscountPct: '0',
      priceListId: null,
      whatsappOptIn: false,
      status: 'ACTIVE',
    });
    expect(body).not.toHaveProperty('version');
    expect(body.addresses).toEqual([
      { id: null, addressType: 'BILLING', line1: 'Shop 1', line2: null, city: null, pincode: null, stateCode: '27', state: 'Maharashtra', isDefault: true },
      { id: null, addressType: 'SHIPPING', line1: 'Shop 2', line2: null, city: null, pincode: null, stateCode: '27', state: 'Maharashtra', isDefault: true },
    ]);
  }, 30_000);

  it('shows a stored customer, puts service field errors under the address fields and sends the version', async () => {
    const { user, writes } = await openCustomers('/customers/c-1', ['CUSTOMER_VIEW', 'CUSTOMER_MANAGE'], () => ({
      status: 422,
      body: { detail: 'Validation failed', errors: { 'addresses[0].line1': 'Too vague' } },
    }));
    await screen.findByRole('heading', { level: 1, name: 'Sri Ganesh Medicals (CUS-0007)' }, { timeout: 5_000 });
    expect(screen.getByText('BLOCKED')).toBeInTheDocument();
    expect(screen.getByLabelText('Credit days')).toHaveValue('30');
    expect(screen.getByLabelText('Price list')).toHaveValue('pl-1');
    expect(screen.getByLabelText('Agreed to receive invoices on WhatsApp')).toBeChecked();
    expect(screen.getByLabelText(/^Line 1/)).toHaveValue('12 MG Road');

    await user.click(screen.getByRole('button', { name: 'Save' }));
    expect(await screen.findByText('Too vague')).toBeInTheDocument();
    expect(writes()[0]).toMatchObject({
      method: 'PUT',
      path: '/customers/c-1',
      body: { version: 2, code: 'CUS-0007', addresses: [{ id: 'a-1', state: 'Karnataka' }] },
    });
    // Field messages stand in for the toast.
    expect(screen.queryByText('Validation failed')).not.toBeInTheDocument();
  });

  it('disables every field for a viewer and shows special prices without edit controls', async () => {
    await openCustomers('/customers/c-1', ['CUSTOMER_VIEW']);
    await screen.findByRole('heading', { level: 1, name: 'Sri Ganesh Medicals (CUS-0007)' }, { timeout: 5_000 });
    expect(screen.getByLabelText(/^Name/)).toBeDisabled();
    expect(screen.queryByRole('button', { name: 'Save' })).not.toBeInTheDocument();
    expect(screen.queryByRole('button', { name: 'Add address' })).not.toBeInTheDocument();
    expect(await screen.findByText('Paracetamol 500')).toBeInTheDocument();
    expect(screen.queryByRole('button', { name: 'Remove rate' })).not.toBeInTheDocument();
    expect(screen.queryByRole('button', { name: 'Add price' })).not.toBeInTheDocument();
  });

  it('removes a special price for a pricing manager and reports a refused removal', async () => {
    const { user, writes } = await openCustomers('/customers/c-1', ['CUSTOMER_VIEW', 'PRICING_MANAGE'], () => ({
      status: 409,
      body: { detail: 'Price is in use' },
    }));
    await user.click(await screen.findByRole('button', { name: 'Remove rate' }, { timeout: 5_000 }));
    expect(await screen.findByText('Price is in use')).toBeInTheDocument();
    expect(writes()[0]).toMatchObject({ method: 'DELETE', path: '/customers/c-1/prices/sp-1' });
    expect(screen.getByText('Paracetamol 500')).toBeInTheDocument();
  });
});
