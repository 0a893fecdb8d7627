// Test support: the providers the kit's components and hooks expect around them.
import { QueryClient, QueryClientProvider } from '@tanstack/react-query';
import { render, renderHook } from '@testing-library/react';
import type { ReactElement, ReactNode } from 'react';
import { MemoryRouter } from 'react-router';
import { ToastProvider } from '../toast';

export function testQueryClient(): QueryClient {
  // No retries: a test sees a failure at once.
  return new QueryClient({ defaultOptions: { queries: { retry: false }, mutations: { retry: false } } });
}

function providers(queryClient: QueryClient, path: string) {
  return function Providers({ children }: { children: ReactNode }) {
    return (
      <QueryClientProvider client={queryClient}>
        <MemoryRouter initialEntries={[path]}>
          <ToastProvider>{children}</ToastProvider>
        </MemoryRouter>
      </QueryClientProvider>
    );
  };
}

export function renderWithProviders(ui: ReactElement, { path = '/', queryClient = testQueryClient() } = {}) {
  return { queryClient, ...render(ui, { wrapper: providers(queryClient, path) }) };
}

export function renderHookWithProviders<Result, Props = undefined>(
  hook: (props: Props) => Result,
  options: { path?: string; queryClient?: QueryClient; initialProps?: Props } = {},
) {
  const { path = '/', queryClient = testQueryClient(), initialProps } = options;
  const rendered = renderHook(hook, {
    wrapper: providers(queryClient, path),
    ...(initialProps !== undefined && { initialProps }),
  });
  return { queryClient, ...rendered };
}
