import { act, waitFor } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { startLoopbackService, type LoopbackService } from '../../test/loopbackService';
import { renderHookWithProviders } from './testing/renderWithProviders';
import { useList, type ListParams } from './useList';

interface Row {
  id: string;
}

let service: LoopbackService;

beforeEach(async () => {
  service = await startLoopbackService(({ query }) => ({
    body: { items: [{ id: `row-${query.page ?? '0'}-${query.q ?? ''}` }], page: Number(query.page ?? 0), totalPages: 5, totalItems: 250 },
  }));
});

afterEach(async () => {
  await service.close();
});

function renderList(extra?: ListParams) {
  return renderHookWithProviders(
    ({ extra: filters }: { extra?: ListParams }) => useList<Row>('/customers', { field: 'name', dir: 'asc' }, filters),
    { initialProps: extra === undefined ? {} : { extra } },
  );
}

describe('useList', () => {
  it('asks for the first page sorted, 50 rows, without q, plus its filters', async () => {
    const { result } = renderList({ status: 'ACTIVE', type: '' });
    await waitFor(() => expect(result.current.query.data?.items).toEqual([{ id: 'row-0-' }]));
    expect(service.received).toHaveLength(1);
    expect(service.received[0]).toMatchObject({
      method: 'GET',
      pathname: '/customers',
      query: { sort: 'name,asc', page: '0', size: '50', status: 'ACTIVE' },
    });
    expect(service.received[0]?.query).not.toHaveProperty('q');
    expect(service.received[0]?.query).not.toHaveProperty('type');
  });

  it('returns to page 0 when the search changes, and sends q at once', async () => {
    const { result } = renderList();
    await waitFor(() => expect(result.current.query.isSuccess).toBe(true));

    act(() => result.current.setPage(3));
    await waitFor(() => expect(result.current.query.data?.items[0]?.id).toBe('row-3-'));

    act(() => result.current.setSearch('asha'));
    expect(result.current.page).toBe(0);
    await waitFor(() => expect(result.current.query.data?.items[0]?.id).toBe('row-0-asha'));
    expect(service.received.at(-1)?.query).toMatchObject({ q: 'asha', page: '0' });
  });

  it('keeps the page when the sort or the filters change', async () => {
    const { result, rerender } = renderList({ status: 'ACTIVE' });
    act(() => result.current.setPage(2));
    await waitFor(() => expect(result.current.query.data?.items[0]?.id).toBe('row-2-'));

    act(() => result.current.setSort({ field: 'creditLimit', dir: 'desc' }));
    await waitFor(() => expect(service.received.at(-1)?.query).toMatchObject({ sort: 'creditLimit,desc', page: '2' }));

    rerender({ extra: { status: 'BLOCKED' } });
    await waitFor(() => expect(service.received.at(-1)?.query).toMatchObject({ status: 'BLOCKED', page: '2' }));
  });

  it('moves to the last page when a filter leaves fewer pages than the one shown', async () => {
    const { result, rerender } = renderList({ status: 'ACTIVE' });
    act(() => result.current.setPage(4));
    await waitFor(() => expect(result.current.query.data?.items[0]?.id).toBe('row-4-'));

    service.handle(({ query }) => ({
      body: Number(query.page) < 2
        ? { items: [{ id: `blocked-${query.page}` }], page: Number(query.page), totalPages: 2, totalItems: 60 }
        : { items: [], page: Number(query.page), totalPages: 2, totalItems: 60 },
    }));
    rerender({ extra: { status: 'BLOCKED' } });
    await waitFor(() => expect(result.current.query.data?.items[0]?.id).toBe('blocked-1'));
    expect(result.current.page).toBe(1);
  });

  it('keeps the previous rows on screen while the next page loads', async () => {
    const { result } = renderList();
    await waitFor(() => expect(result.current.query.data?.items[0]?.id).toBe('row-0-'));

    let release: () => void = () => undefined;
    const gate = new Promise<void>((resolve) => {
      release = resolve;
    });
    service.handle(async () => {
      await gate;
      return { body: { items: [{ id: 'next' }], page: 1, totalPages: 5, totalItems: 250 } };
    });

    act(() => result.current.setPage(1));
    await waitFor(() => expect(result.current.query.isFetching).toBe(true));
    expect(result.current.query.data?.items[0]?.id).toBe('row-0-');
    expect(result.current.query.isLoading).toBe(false);

    release();
    await waitFor(() => expect(result.current.query.data?.items[0]?.id).toBe('next'));
  });
});
