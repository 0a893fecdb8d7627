import { configure, screen, waitFor, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { afterEach, describe, expect, it } from 'vitest';
import { pathOf, type ReceivedRequest } from '../../test/loopbackService';
import { startApp, stopApp } from '../../test/startApp';
import type { Company } from './company/companyForm';
import type { WhatsAppSettings } from './company/WhatsAppCard';

afterEach(stopApp);
configure({ asyncUtilTimeout: 3_000 });

const COMPANY: Company = {
  legalName: 'Acme Pharma Distributors Pvt Ltd',
  tradeName: 'Acme Pharma',
  gstin: null,
  pan: null,
  drugLicenceNo: 'MH-PZ-123',
  drugLicenceNo2: null,
  drugLicenceValidTo: null,
  addressLine1: '12 Market Road',
  addressLine2: null,
  city: 'Pune',
  pincode: '411001',
  stateCode: '27',
  state: 'Maharashtra',
  phone: null,
  email: null,
  bankName: null,
  bankAccountNo: null,
  bankIfsc: null,
  bankBranch: null,
  invoiceTerms: null,
  invoiceFooter: null,
  booksLockedUntil: null,
  version: 4,
};

const UNSET: WhatsAppSettings = {
  enabled: false,
  autoSend: true,
  phoneNumberId: '106540352242922',
  businessAccountId: null,
  templateName: 'invoice_pdf',
  templateLanguage: 'en',
  accessTokenSet: false,
  appSecretSet: false,
  live: false,
  verifiedPhone: null,
  verifiedAt: null,
  lastVerifyError: null,
  missing: ['the access token', 'a successful connection check'],
};

function answers(whatsapp: WhatsAppSettings = UNSET) {
  return (request: ReceivedRequest) => {
    const route = `${request.method} ${pathOf(request)}`;
    if (route === 'GET /company') return { status: 200, body: COMPANY };
    if (route === 'PUT /company') return { status: 200, body: { ...COMPANY, ...(request.body as object), version: 5 } };
    if (route === 'GET /print-settings') return { status: 404, body: { detail: 'none' } };
    if (route === 'GET /whatsapp/settings') return { status: 200, body: whatsapp };
    if (route === 'PUT /whatsapp/settings') return { status: 200, body: { ...whatsapp, accessTokenSet: true } };
    if (route === 'GET /gst/settings') return { status: 200, body: { einvoiceEnabled: false, ewayBillThreshold: '50000.00' } };
    if (route === 'PUT /gst/settings') return { status: 200, body: request.body };
    return undefined;
  };
}

const MANAGER = ['COMPANY_VIEW', 'COMPANY_MANAGE', 'SETTINGS_MANAGE'];

describe('company profile page', () => {
  it('saves the checked profile: empty texts stay empty, the state is named, an empty date is null', async () => {
    const { service } = await startApp({ path: '/settings/company', permissions: MANAGER, answer: answers() });
    const save = await screen.findByRole('button', { name: 'Save changes' });
    expect(save).toBeDisabled();
    expect(screen.getByRole('heading', { name: 'Invoice print format' })).toBeInTheDocument();

    const pin = screen.getByLabelText('PIN code');
    await userEvent.clear(pin);
    await userEvent.type(pin, '41100');
    await userEvent.clear(screen.getByLabelText('Trade name'));
    await userEvent.click(save);
    expect(await screen.findByText('Six-digit PIN')).toBeInTheDocument();
    expect(service.received.some((request) => request.method === 'PUT')).toBe(false);

    await userEvent.type(pin, '1');
    await userEvent.type(screen.getByLabelText('GSTIN'), '27aapfu0939f1zv');
    await userEvent.click(save);
    expect(await screen.findByText('Company profile saved')).toBeInTheDocument();
    const body = service.received.find((request) => request.method === 'PUT' && request.path === '/company')?.body;
    expect(body).toMatchObject({
      tradeName: '',
      gstin: '27AAPFU0939F1ZV',
      pincode: '411001',
      state: 'Maharashtra',
      drugLicenceValidTo: null,
      booksLockedUntil: null,
      version: 4,
    });
  });

  it('shows the profile read-only without COMPANY_MANAGE, with no save and no print format', async () => {
    await startApp({ path: '/settings/company', permissions: ['COMPANY_VIEW'], answer: answers() });
    expect(await screen.findByLabelText(/Legal name/)).toBeDisabled();
    expect(screen.getByLabelText(/^State/)).toBeDisabled();
    expect(screen.queryByRole('button', { name: 'Save changes' })).not.toBeInTheDocument();
    expect(screen.queryByRole('heading', { name: 'Invoice print format' })).not.toBeInTheDocument();
    expect(screen.queryByRole('heading', { name: 'WhatsApp invoice delivery' })).not.toBeInTheDocument();
  });

  it('keeps stored WhatsApp secrets on a save with empty secret fields, and verifies only with a token', async () => {
    const { service } = await startApp({ path: '/settings/company', permissions: MANAGER, answer: answers() });
    // The card is drawn afresh from each answer: look it up again after each.
    const card = () => screen.getByRole('heading', { name: 'WhatsApp invoice delivery' }).closest('section')!;
    expect(
      await screen.findByText(
        'Nothing is sent until setup is complete. Still needed: the access token · a successful connection check',
      ),
    ).toBeInTheDocument();
    const verify = within(card()).getByRole('button', { name: 'Verify connection' });
    expect(verify).toBeDisabled();
    await userEvent.click(within(card()).getByLabelText('Send invoices on WhatsApp'));
    await userEvent.click(within(card()).getByRole('button', { name: 'Save' }));
    expect(await screen.findByText('WhatsApp settings saved')).toBeInTheDocument();
    const sent = service.received.find((request) => request.method === 'PUT' && request.path === '/whatsapp/settings');
    expect(sent?.body).toMatchObject({ enabled: true, accessToken: '', appSecret: '', phoneNumberId: '106540352242922' });
    // The answer says a token is stored: verification may run now.
    await waitFor(() => expect(within(card()).getByRole('button', { name: 'Verify connection' })).toBeEnabled());
    expect(within(card()).getByLabelText('Permanent access token')).toHaveAttribute('placeholder', 'Saved — leave blank to keep');
  });

  it('saves the GST settings only with a readable threshold', async () => {
    const { service } = await startApp({ path: '/settings/company', permissions: [...MANAGER, 'GST_VIEW', 'GST_MANAGE'], answer: answers() });
    // The card is drawn afresh from each answer: look it up once the settings have come.
    const threshold = await screen.findByDisplayValue('50000.00');
    const card = () => screen.getByRole('heading', { name: 'GST compliance' }).closest('section')!;
    await userEvent.click(within(card()).getByLabelText(/E-invoicing applies/));
    await userEvent.clear(threshold);
    await userEvent.type(threshold, '-5');
    await userEvent.click(within(card()).getByRole('button', { name: 'Save' }));
    expect(await within(card()).findByText('Enter an amount in rupees, e.g. 50000')).toBeInTheDocument();
    expect(service.received.some((request) => request.path === '/gst/settings' && request.method === 'PUT')).toBe(false);

    await userEvent.clear(threshold);
    await userEvent.type(threshold, ' 100000.5 ');
    await userEvent.click(within(card()).getByRole('button', { name: 'Save' }));
    expect(await screen.findByText('GST settings saved')).toBeInTheDocument();
    const sent = service.received.find((request) => request.method === 'PUT' && request.path === '/gst/settings');
    expect(sent?.body).toEqual({ einvoiceEnabled: true, ewayBillThreshold: '100000.5' });
  });

  it('shows the GST settings read-only with GST_VIEW alone', async () => {
    await startApp({ path: '/settings/company', permissions: ['COMPANY_VIEW', 'GST_VIEW'], answer: answers() });
    expect(await screen.findByDisplayValue('50000.00')).toBeDisabled();
    const card = screen.getByRole('heading', { name: 'GST compliance' }).closest('section')!;
    expect(within(card).getByLabelText(/E-invoicing applies/)).toBeDisabled();
    expect(within(card).queryByRole('button', { name: 'Save' })).not.toBeInTheDocument();
  });

  it('says the connection is live, and asks for the app secret when it is missing', async () => {
    const live = { ...UNSET, accessTokenSet: true, live: true, verifiedPhone: '+91 98200 00000', verifiedAt: '2027-01-15T09:00:00.000Z', missing: [] };
    await startApp({ path: '/settings/company', permissions: MANAGER, answer: answers(live) });
    expect(await screen.findByText(/^Live: connected to \+91 98200 00000 on .*\. Add the app secret to see delivered and read receipts\.$/)).toBeInTheDocument();
  });
});
