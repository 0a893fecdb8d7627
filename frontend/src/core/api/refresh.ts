import axios from 'axios';
import { refreshToken, store } from '../auth/tokenStore';
import type { SessionResponse } from '../auth/types';
import { ApiError, NO_SESSION_CODE, toApiError } from './apiError';
import { API_BASE_URL, REQUEST_TIMEOUT_MS } from './baseUrl';

/**
 * A plain client for the refresh call: it must not pass through the API client's hooks (no bearer
 * header, and a 401 here must not trigger another refresh). The same time-out keeps a hung
 * refresh from holding every waiting request forever.
 */
export const refreshHttp = axios.create({ baseURL: API_BASE_URL, timeout: REQUEST_TIMEOUT_MS });

let inFlight: Promise<SessionResponse> | null = null;

/**
 * Exchanges the refresh token for a new session. Single-flight: callers arriving while a refresh
 * runs share its result, so the service sees one rotation of the token, not a race of several.
 * Rejects with an `ApiError`.
 */
export function refreshSession(): Promise<SessionResponse> {
  if (inFlight) return inFlight;
  const token = refreshToken();
  if (token === null) {
    return Promise.reject(new ApiError('Not signed in', { status: 401, code: NO_SESSION_CODE }));
  }
  const attempt = (async () => {
    try {
      const response = await refreshHttp.post<SessionResponse>('/auth/refresh', { refreshToken: token });
      store(response.data);
      return response.data;
    } catch (failure) {
      throw toApiError(failure);
    } finally {
      inFlight = null;
    }
  })();
  inFlight = attempt;
  return attempt;
}
