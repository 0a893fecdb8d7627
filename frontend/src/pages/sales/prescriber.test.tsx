import { configure, screen, waitFor } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { afterEach, describe, expect, it } from 'vitest';
import { startApp, stopApp } from '../../test/startApp';
import type { SalesRequest } from './salesRequest';
import { ENVELOPE, answerReads, invoice, pathOf } from './testFixtures';

afterEach(stopApp);
configure({ asyncUtilTimeout: 3_000 });

async function openRetailBill(scheduleCode: string) {
  const started = await startApp({
    path: '/sales/pos',
    permissions: ['SALES_CREATE', 'SALES_VIEW', 'SALES_POST'],
    answer: (request) => {
      if (request.method === 'GET' && pathOf(request) === '/products/p1')
        return { body: { ...ENVELOPE, product: { ...ENVELOPE.product, scheduleCode } } };
      if (request.method === 'POST' && pathOf(request) === '/sales-invoices/preview')
        return { body: invoice('118.00', { invoiceType: 'RETAIL', pricesIncludeTax: true }) };
      return answerReads(request);
    },
  });
  const user = userEvent.setup();
  await screen.findByRole('heading', { level: 1, name: 'Retail bill (POS)' }, { timeout: 5_000 });
  await user.type(await screen.findByLabelText('Add product (name, code or barcode)'), 'dolo');
  await user.click(await screen.findByRole('option', { name: /Dolo 650/ }));
  await screen.findByLabelText('Qty, row 1');
  const previews = () =>
    started.service.received.filter((r) => pathOf(r) === '/sales-invoices/preview').map((r) => r.body as SalesRequest);
  return { user, previews };
}

const PRINT_SETTINGS = { defaultFormat: 'THERMAL_80', headerNote: null, showBatchExpiry: true, showHsn: true, showGstSummary: true, showTerms: true };

describe('the prescriber of a retail bill', { timeout: 20_000 }, () => {
  it('is asked for and sent when the bill sells a Schedule H1 drug', async () => {
    const { user, previews } = await openRetailBill('H1');
    await user.type(await screen.findByLabelText('Prescriber name'), 'Dr. S. Rao');
    await user.type(screen.getByLabelText('Registration no.'), 'MH-12345');
    await waitFor(() =>
      expect(previews().at(-1)).toMatchObject({ prescriberName: 'Dr. S. Rao', prescriberRegNo: 'MH-12345' }),
    );
  });

  it('is not asked for an ordinary drug', async () => {
    const { previews } = await openRetailBill('H');
    await waitFor(() => expect(previews().length).toBeGreaterThan(0));
    expect(screen.queryByLabelText('Prescriber name')).toBeNull();
    expect(previews()[0]).not.toHaveProperty('prescriberName');
  });

  it('is asked for at the billing workstation too', async () => {
    const started = await startApp({
      path: '/billing',
      permissions: ['SALES_CREATE', 'SALES_VIEW', 'SALES_POST'],
      answer: (request) => {
        if (pathOf(request) === '/products/p1') return { body: { ...ENVELOPE, product: { ...ENVELOPE.product, scheduleCode: 'X' } } };
        if (pathOf(request) === '/print-settings') return { body: PRINT_SETTINGS };
        if (pathOf(request) === '/sales-invoices/preview') return { body: invoice('118.00', { invoiceType: 'RETAIL' }) };
        return answerReads(request);
      },
    });
    const user = userEvent.setup();
    const scanBox = await screen.findByRole('combobox', { name: 'Scan barcode or search (F2)' }, { timeout: 5_000 });
    await user.type(scanBox, '8901{Enter}');
    await user.type(await screen.findByLabelText('Prescriber name'), 'Dr. Iyer');
    await waitFor(() =>
      expect(started.service.received.filter((r) => pathOf(r) === '/sales-invoices/preview').at(-1)?.body).toMatchObject({
        prescriberName: 'Dr. Iyer',
      }),
    );
  });
});
