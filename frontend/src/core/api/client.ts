import axios, { type AxiosError, type InternalAxiosRequestConfig } from 'axios';
import { accessToken, clear, refreshToken } from '../auth/tokenStore';
import { toApiError } from './apiError';
import { API_BASE_URL, REQUEST_TIMEOUT_MS } from './baseUrl';
import { refreshSession } from './refresh';

/** The one client every page uses for the service. Every failure it produces is an `ApiError`. */
export const api = axios.create({ baseURL: API_BASE_URL, timeout: REQUEST_TIMEOUT_MS });

// The retried mark travels with each request's own config, never on the client.
type RetriableConfig = InternalAxiosRequestConfig & { retried?: boolean };

let sessionExpired: () => void = () => undefined;

/** What to do when a refresh after a 401 fails: the session provider's local sign-out. */
export function setSessionExpiredHandler(handler: () => void): void {
  sessionExpired = handler;
}

api.interceptors.request.use((config) => {
  const token = accessToken();
  if (token !== null) config.headers.set('Authorization', `Bearer ${token}`);
  return config;
});

api.interceptors.response.use(undefined, async (failure: unknown) => {
  const config = axios.isAxiosError(failure) ? (failure.config as RetriableConfig | undefined) : undefined;
  if (!config || !shouldRefreshAndRetry(failure as AxiosError, config)) throw toApiError(failure);

  config.retried = true;
  try {
    await refreshSession();
  } catch {
    clear();
    sessionExpired();
    throw toApiError(failure);
  }
  return api.request(config);
});

function shouldRefreshAndRetry(failure: AxiosError, config: RetriableConfig): boolean {
  if (failure.response?.status !== 401 || config.retried) return false;
  const path = config.url ?? '';
  if (path.startsWith('/auth/login') || path.startsWith('/auth/refresh')) return false;
  return refreshToken() !== null;
}
