import { QueryClientProvider } from '@tanstack/react-query';
import { useState } from 'react';
import { BrowserRouter } from 'react-router';
import { AuthProvider } from '../core/auth';
import { createQueryClient } from '../core/query/queryClient';
import { AppRoutes } from './AppRoutes';
import { ToastProvider } from '../core/ui/toast';

/** The client from the outside in: server-state cache, router, toasts, session, routes. */
export function App() {
  const [queryClient] = useState(createQueryClient);
  return (
    <QueryClientProvider client={queryClient}>
      <BrowserRouter>
        <ToastProvider>
          <AuthProvider>
            <AppRoutes />
          </AuthProvider>
        </ToastProvider>
      </BrowserRouter>
    </QueryClientProvider>
  );
}
