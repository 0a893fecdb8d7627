import { waitFor } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { startLoopbackService, type LoopbackService } from '../../test/loopbackService';
import { renderHookWithProviders } from '../ui/testing/renderWithProviders';
import { useActiveCustomers } from './activeCustomers';

let service: LoopbackService;

beforeEach(async () => {
  service = await startLoopbackService();
});

afterEach(async () => {
  await service.close();
});

describe('useActiveCustomers', () => {
  it('asks once for the first 200 active customers by name, cached under the customer lists', async () => {
    const option = { id: 'c1', code: 'CUS-1', name: 'Apex Medicals', stateCode: '27' };
    service.handle(() => ({ body: { items: [option], page: 0, totalPages: 3, totalItems: 450 } }));
    const { result, queryClient } = renderHookWithProviders(useActiveCustomers);
    await waitFor(() => expect(result.current.data).toEqual([option]));
    expect(service.received).toHaveLength(1);
    expect(service.received[0]).toMatchObject({ pathname: '/customers', query: { status: 'ACTIVE', size: '200', sort: 'name,asc' } });
    expect(queryClient.getQueryData(['/customers', 'active-options'])).toEqual([option]);
  });
});
