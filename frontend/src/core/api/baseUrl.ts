import { serviceBaseUrl } from '../config';

/** Every service path is relative to this. */
export const API_BASE_URL = `${serviceBaseUrl}/api/v1`;

/** A request that gets no answer within this time fails as unreachable. */
export const REQUEST_TIMEOUT_MS = 30_000;
