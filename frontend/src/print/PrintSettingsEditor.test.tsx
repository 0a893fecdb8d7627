import { screen, waitFor } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { afterEach, describe, expect, it } from 'vitest';
import { AuthContext, type AuthContextValue } from '../core/auth/authContext';
import { renderHookWithProviders, renderWithProviders } from '../core/ui/testing/renderWithProviders';
import { startLoopbackService, type Route, type LoopbackService } from '../test/loopbackService';
import { DEFAULT_PRINT_SETTINGS, PRINT_SETTINGS_KEY, usePrintSettings, type PrintSettings } from './printSettings';
import { PrintSettingsEditor } from './PrintSettingsEditor';

const STORED: PrintSettings = {
  defaultFormat: 'THERMAL_58',
  headerNote: null,
  showBatchExpiry: false,
  showHsn: true,
  showGstSummary: true,
  showTerms: false,
  version: 3,
};

let service: LoopbackService | undefined;
afterEach(async () => {
  await service?.close();
  service = undefined;
});

/** A GET that waits until `release` is called, to observe the state before the settings arrive. */
function heldGet(settings: PrintSettings = STORED) {
  let release = () => undefined as void;
  const gate = new Promise<void>((resolve) => {
    release = resolve;
  });
  const handler: Route = async (request) => {
    if (request.method === 'GET') {
      await gate;
      return { body: settings };
    }
    return { status: 404, body: {} };
  };
  return { handler, release: () => release() };
}

function auth(permissions: string[]): AuthContextValue {
  return {
    status: 'authenticated',
    user: null,
    tenant: null,
    login: async () => undefined,
    logout: async () => undefined,
    reloadUser: async () => undefined,
    reconnect: async () => undefined,
    can: (...codes) => codes.every((code) => permissions.includes(code)),
  };
}

async function openEditor(handler: Route, permissions = ['COMPANY_MANAGE']) {
  service = await startLoopbackService(handler);
  const rendered = renderWithProviders(
    <AuthContext.Provider value={auth(permissions)}>
      <PrintSettingsEditor />
    </AuthContext.Provider>,
  );
  return { ...rendered, user: userEvent.setup() };
}

const saveButton = () => screen.getByRole('button', { name: 'Save print format' });
const puts = () => service?.received.filter((request) => request.method === 'PUT') ?? [];

describe('print settings', () => {
  it('are the built-in defaults until the stored settings arrive', async () => {
    const get = heldGet();
    service = await startLoopbackService(get.handler);
    const { result } = renderHookWithProviders(() => usePrintSettings());
    expect(result.current).toMatchObject({ settings: DEFAULT_PRINT_SETTINGS, loaded: false });
    expect(DEFAULT_PRINT_SETTINGS).toEqual({
      defaultFormat: 'A4',
      headerNote: null,
      showBatchExpiry: true,
      showHsn: true,
      showGstSummary: true,
      showTerms: true,
    });
    get.release();
    await waitFor(() => expect(result.current.loaded).toBe(true));
    expect(result.current.settings).toEqual(STORED);
    expect(service.received.map((request) => `${request.method} ${request.pathname}`)).toEqual(['GET /print-settings']);
  });
});

describe('print settings editor', () => {
  it('shows the defaults with saving disabled while loading, then the stored settings', async () => {
    const get = heldGet();
    await openEditor(get.handler);
    expect(screen.getByText('Invoice print format')).toBeInTheDocument();
    expect(screen.getByLabelText('Default paper')).toHaveValue('A4');
    expect(screen.getByLabelText('Print batch and expiry')).toBeChecked();
    expect(saveButton()).toBeDisabled();

    get.release();
    await waitFor(() => expect(screen.getByLabelText('Default paper')).toHaveValue('THERMAL_58'));
    expect(screen.getByLabelText('Header note (optional)')).toHaveValue('');
    expect(screen.getByLabelText('Header note (optional)')).toHaveAttribute('placeholder', 'e.g. Get well soon');
    expect(screen.getByLabelText('Print batch and expiry')).not.toBeChecked();
    expect(screen.getByLabelText('Print HSN codes')).toBeChecked();
    expect(screen.getByLabelText('Print GST summary by rate')).toBeChecked();
    expect(screen.getByLabelText('Print terms & conditions')).not.toBeChecked();
    expect(saveButton()).toBeEnabled();
  });

  it('refuses a header note above 200 characters without sending anything', async () => {
    const { user } = await openEditor(() => ({ body: STORED }));
    await waitFor(() => expect(saveButton()).toBeEnabled());
    await user.type(screen.getByLabelText('Header note (optional)'), 'x'.repeat(201));
    await user.click(saveButton());
    expect(await screen.findByText('Use at most 200 characters')).toBeInTheDocument();
    expect(puts()).toEqual([]);
  });

  it('saves the whole record with its version, puts the answer into the cache and confirms', async () => {
    const saved: PrintSettings = { ...STORED, defaultFormat: 'THERMAL_80', headerNote: 'Get well soon', version: 4 };
    const { user, queryClient } = await openEditor((request) => ({ body: request.method === 'PUT' ? saved : STORED }));
    await waitFor(() => expect(screen.getByLabelText('Default paper')).toHaveValue('THERMAL_58'));

    await user.selectOptions(screen.getByLabelText('Default paper'), 'Thermal 80 mm');
    await user.type(screen.getByLabelText('Header note (optional)'), '  Get well soon ');
    await user.click(screen.getByLabelText('Print batch and expiry'));
    await user.click(saveButton());

    expect(await screen.findByText('Print format saved')).toBeInTheDocument();
    expect(puts().map((request) => [request.pathname, request.body])).toEqual([
      [
        '/print-settings',
        {
          defaultFormat: 'THERMAL_80',
          headerNote: 'Get well soon',
          showBatchExpiry: true,
          showHsn: true,
          showGstSummary: true,
          showTerms: false,
          version: 3,
        },
      ],
    ]);
    expect(queryClient.getQueryData(PRINT_SETTINGS_KEY)).toEqual(saved);
  });

  it('sends a blank note as null and shows a refusal as an error toast', async () => {
    const { user } = await openEditor((request) =>
      request.method === 'PUT'
        ? { status: 409, body: { detail: 'Someone else changed these settings. Reload and try again.' } }
        : { body: { ...STORED, headerNote: 'Old note' } },
    );
    await waitFor(() => expect(screen.getByLabelText('Header note (optional)')).toHaveValue('Old note'));
    await user.clear(screen.getByLabelText('Header note (optional)'));
    await user.type(screen.getByLabelText('Header note (optional)'), '   ');
    await user.click(saveButton());

    expect(await screen.findByText('Someone else changed these settings. Reload and try again.')).toBeInTheDocument();
    expect(puts()[0]?.body).toMatchObject({ headerNote: null });
    expect(screen.queryByText('Print format saved')).not.toBeInTheDocument();
  });

  it('is not shown without the company-manage permission', async () => {
    await openEditor(() => ({ body: STORED }), ['COMPANY_VIEW']);
    expect(screen.queryByText('Invoice print format')).not.toBeInTheDocument();
    expect(screen.queryByRole('button')).not.toBeInTheDocument();
    expect(service?.received).toEqual([]);
  });
});
