import { useQuery } from '@tanstack/react-query';
import { act, screen, waitFor } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { useState } from 'react';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { ApiError } from '../api/apiError';
import { useActiveSuppliers } from './activeSuppliers';
import { startLoopbackService, type LoopbackService } from '../../test/loopbackService';
import { renderHookWithProviders, renderWithProviders } from './testing/renderWithProviders';
import { useApiMutation } from './useApiMutation';
import { WarehouseSelect } from './WarehouseSelect';

let service: LoopbackService;

beforeEach(async () => {
  service = await startLoopbackService();
});

afterEach(async () => {
  await service.close();
});

describe('useApiMutation', () => {
  function useCustomerWrite() {
    const register = useQuery({ queryKey: ['/customers', { page: 0 }], queryFn: () => Date.now() });
    const other = useQuery({ queryKey: ['/suppliers'], queryFn: () => Date.now() });
    const write = useApiMutation<{ id: string }>([['/customers'], ['lookups']], 'Customer saved');
    return { register, other, write };
  }

  it('sends the write, toasts success and refreshes the given keys only', async () => {
    service.handle(() => ({ status: 201, body: { id: 'c9' } }));
    const { result } = renderHookWithProviders(useCustomerWrite);
    await waitFor(() => expect(result.current.register.isSuccess && result.current.other.isSuccess).toBe(true));
    const registerStamp = result.current.register.dataUpdatedAt;
    const otherStamp = result.current.other.dataUpdatedAt;

    let answer: { id: string } | undefined;
    await act(async () => {
      answer = await result.current.write.mutateAsync({
        url: '/customers',
        data: { name: 'Asha' },
        headers: { 'Idempotency-Key': 'k-1' },
      });
    });

    expect(answer).toEqual({ id: 'c9' });
    expect(service.received[0]).toMatchObject({ method: 'POST', pathname: '/customers', body: { name: 'Asha' } });
    expect(service.received[0]?.headers['idempotency-key']).toBe('k-1');
    expect(screen.getByRole('status')).toHaveTextContent('Customer saved');
    await waitFor(() => expect(result.current.register.dataUpdatedAt).toBeGreaterThan(registerStamp));
    expect(result.current.other.dataUpdatedAt).toBe(otherStamp);
  });

  it('shows the service message as an error toast and rejects with the ApiError', async () => {
    service.handle(() => ({ status: 409, body: { detail: 'Customer code already used', code: 'CONFLICT' } }));
    const { result } = renderHookWithProviders(() => useApiMutation([], 'Saved'));

    let failure: unknown;
    await act(async () => {
      await result.current.mutateAsync({ method: 'PUT', url: '/customers/c1', data: { version: 3 } }).catch((error: unknown) => {
        failure = error;
      });
    });

    expect(service.received[0]).toMatchObject({ method: 'PUT', pathname: '/customers/c1' });
    expect(failure).toBeInstanceOf(ApiError);
    expect(failure).toMatchObject({ status: 409, code: 'CONFLICT' });
    expect(screen.getByRole('alert')).toHaveTextContent('Customer code already used');
    expect(screen.queryByText('Saved')).not.toBeInTheDocument();
  });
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
