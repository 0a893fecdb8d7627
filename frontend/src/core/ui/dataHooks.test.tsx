import { useQuery } from '@tanstack/react-query';
import { act, screen, waitFor } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { useState } from 'react';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { api } from '../api/client';
import { useActiveSuppliers } from './activeSuppliers';
import { startLoopbackService, type LoopbackService } from '../../test/loopbackService';
import { renderHookWithProviders, renderWithProviders } from './testing/renderWithProviders';
import { useSave, type Saved } from './useSave';
import { WarehouseSelect } from './WarehouseSelect';

let service: LoopbackService;

beforeEach(async () => {
  service = await startLoopbackService();
});

afterEach(async () => {
  await service.close();
});

describe('useSave', () => {
  async function createCustomer(body: unknown, idempotencyKey: string) {
    return (await api.post<{ id: string }>('/customers', body, { headers: { 'Idempotency-Key': idempotencyKey } })).data;
  }

  function useCustomerWrite() {
    const register = useQuery({ queryKey: ['/customers', { page: 0 }], queryFn: () => Date.now() });
    const other = useQuery({ queryKey: ['/suppliers'], queryFn: () => Date.now() });
    const write = useSave({
      save: (name: string) => createCustomer({ name }, 'k-1'),
      invalidate: [['/customers'], ['lookups']],
      savedText: (saved) => `Customer ${saved.id} saved`,
    });
    return { register, other, write };
  }

  it('sends the write, toasts success and refreshes the given keys only', async () => {
    service.handle(() => ({ status: 201, body: { id: 'c9' } }));
    const { result } = renderHookWithProviders(useCustomerWrite);
    await waitFor(() => expect(result.current.register.isSuccess && result.current.other.isSuccess).toBe(true));
    const registerStamp = result.current.register.dataUpdatedAt;
    const otherStamp = result.current.other.dataUpdatedAt;

    let outcome: Saved<{ id: string }> | null = null;
    await act(async () => {
      outcome = await result.current.write.run('Asha');
    });

    expect(outcome).toEqual({ result: { id: 'c9' } });
    expect(service.received[0]).toMatchObject({ method: 'POST', pathname: '/customers', body: { name: 'Asha' } });
    expect(service.received[0]?.headers['idempotency-key']).toBe('k-1');
    expect(screen.getByRole('status')).toHaveTextContent('Customer c9 saved');
    await waitFor(() => expect(result.current.register.dataUpdatedAt).toBeGreaterThan(registerStamp));
    expect(result.current.other.dataUpdatedAt).toBe(otherStamp);
  });

  it('shows the service message as an error toast and resolves null', async () => {
    service.handle(() => ({ status: 409, body: { detail: 'Customer code already used', code: 'CONFLICT' } }));
    const saved: unknown[] = [];
    const { result } = renderHookWithProviders(() =>
      useSave({
        save: async (version: number) => (await api.put('/customers/c1', { version })).data,
        invalidate: [],
        savedText: 'Saved',
        onSaved: (answer) => saved.push(answer),
      }),
    );

    let outcome: unknown;
    await act(async () => {
      outcome = await result.current.run(3);
    });

    expect(service.received[0]).toMatchObject({ method: 'PUT', pathname: '/customers/c1', body: { version: 3 } });
    expect(outcome).toBeNull();
    expect(saved).toEqual([]);
    expect(screen.getByRole('alert')).toHaveTextContent('Customer code already used');
    expect(screen.queryByText('Saved')).not.toBeInTheDocument();
  });

  it.each([
    ['toast', { code: 'Already used' }, 'Already used', null],
    ['toast', {}, null, 'Refused'],
    ['dialog', { code: 'Already used' }, 'Already used', 'Refused'],
    ['dialog', {}, null, 'Refused'],
  ] as const)(
    'failures shown in the %s: field messages %j under their fields',
    async (failureIn, errors, fieldMessage, elsewhere) => {
      service.handle(() => ({ status: 422, body: { detail: 'Refused', code: 'VALIDATION', errors } }));
      const fieldErrors: Record<string, string> = {};
      const form = { setError: (name: string, error: { message?: string }) => void (fieldErrors[name] = error.message ?? '') };
      const { result } = renderHookWithProviders(() =>
        useSave({ save: () => api.post('/customers', {}), invalidate: [], form, failureIn }),
      );

      await act(async () => {
        await result.current.run(undefined);
      });

      expect(fieldErrors.code ?? null).toBe(fieldMessage);
      const toast = screen.queryByRole('alert');
      if (failureIn === 'dialog') {
        expect(result.current.failure).toBe(elsewhere);
        expect(toast).toBeNull();
      } else {
        expect(result.current.failure).toBeNull();
        if (elsewhere === null) expect(toast).toBeNull();
        else expect(toast).toHaveTextContent(elsewhere);
      }
    },
  );
});

describe('WarehouseSelect', () => {
  const lookups = {
    warehouses: [
      { id: 'w1', code: 'MAIN', name: 'Main godown', branchId: 'b1' },
      { id: 'w2', code: 'CS', name: 'Cold store', branchId: 'b1' },
    ],
  };

  function Harness({ allowAll }: { allowAll?: boolean }) {
    const [value, setValue] = useState('');
    return (
      <>
        <WarehouseSelect value={value} onChange={setValue} allowAll={allowAll} />
        <output aria-label="chosen">{value}</output>
      </>
    );
  }

  it.each([
    [false, 'Select…'],
    [true, 'All warehouses'],
  ])('offers the lookups warehouses (allow all: %s)', async (allowAll, first) => {
    service.handle(({ pathname }) => (pathname === '/lookups' ? { body: lookups } : { status: 404 }));
    const user = userEvent.setup();
    renderWithProviders(<Harness allowAll={allowAll} />);

    const select = screen.getByRole('combobox', { name: 'Warehouse' });
    await screen.findByRole('option', { name: 'CS - Cold store' });
    expect(Array.from((select as HTMLSelectElement).options, (option) => option.text)).toEqual([
      first,
      'MAIN - Main godown',
      'CS - Cold store',
    ]);

    await user.selectOptions(select, 'CS - Cold store');
    expect(screen.getByLabelText('chosen')).toHaveTextContent('w2');
    expect(service.received.map((request) => request.pathname)).toEqual(['/lookups']);
  });

  it('reads the lookups once while they are fresh', async () => {
    service.handle(() => ({ body: lookups }));
    const { queryClient } = renderWithProviders(
      <>
        <WarehouseSelect value="" onChange={() => undefined} label="From" />
        <WarehouseSelect value="" onChange={() => undefined} label="To" />
      </>,
    );
    await screen.findAllByRole('option', { name: 'MAIN - Main godown' });
    expect(service.received).toHaveLength(1);
    expect(queryClient.getQueryState(['lookups'])?.status).toBe('success');
    expect(queryClient.getQueryCache().find({ queryKey: ['lookups'] })?.isStaleByTime(59_000)).toBe(false);
  });
});

describe('useActiveSuppliers', () => {
  it('reads active suppliers by name and gives the items', async () => {
    service.handle(() => ({
      body: { items: [{ id: 's1', name: 'Apex Distributors' }], page: 0, totalPages: 1, totalItems: 1 },
    }));
    const { result, queryClient } = renderHookWithProviders(useActiveSuppliers);
    await waitFor(() => expect(result.current.data).toEqual([{ id: 's1', name: 'Apex Distributors' }]));
    expect(service.received[0]).toMatchObject({
      pathname: '/suppliers',
      query: { status: 'ACTIVE', size: '200', sort: 'name,asc' },
    });
    expect(queryClient.getQueryData(['/suppliers', 'active-options'])).toBeDefined();
  });
});
