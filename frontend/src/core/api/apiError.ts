import { isAxiosError } from 'axios';
import { dayFirstDates } from '../format/format';

/** Machine codes the client itself assigns; anything else in `code` is the service's own. */
export const ERROR_CODE = 'ERROR';
export const NETWORK_CODE = 'NETWORK';
export const NO_SESSION_CODE = 'NO_SESSION';

export const NETWORK_MESSAGE = 'Cannot reach the Corvandel server. Check your connection.';

export interface ApiErrorInit {
  status?: number;
  code?: string;
  fieldErrors?: Readonly<Record<string, string>>;
  reference?: string | undefined;
}

/**
 * The one failure type that leaves the API client. `message` is what the page shows; `status` is
 * 0 when no response arrived.
 */
export class ApiError extends Error {
  readonly status: number;
  readonly code: string;
  readonly fieldErrors: Readonly<Record<string, string>>;
  readonly reference: string | undefined;

  constructor(message: string, init: ApiErrorInit = {}) {
    super(message);
    this.name = 'ApiError';
    this.status = init.status ?? 0;
    this.code = init.code ?? ERROR_CODE;
    this.fieldErrors = init.fieldErrors ?? {};
    this.reference = init.reference;
  }
}

/** Turns any failure into an `ApiError`; an `ApiError` comes back unchanged. */
export function toApiError(failure: unknown): ApiError {
  if (failure instanceof ApiError) return failure;

  if (isAxiosError(failure)) {
    const response = failure.response;
    if (response) {
      const body = asObject(response.data);
      // The service writes dates as ISO; the user reads them day first.
      const detail = nonEmptyText(body.detail);
      return new ApiError(detail === undefined ? failure.message : dayFirstDates(detail), {
        status: response.status,
        code: nonEmptyText(body.code) ?? ERROR_CODE,
        fieldErrors: textMap(body.errors),
        reference: nonEmptyText(body.reference),
      });
    }
    // No connection, time-out or aborted request: all look the same to the user.
    return new ApiError(NETWORK_MESSAGE, { status: 0, code: NETWORK_CODE });
  }

  return new ApiError(textForm(failure), { status: 0, code: ERROR_CODE });
}

/** True when the failure means the service could not be reached rather than that it refused. */
export function isOfflineLike(error: ApiError): boolean {
  return error.code === NETWORK_CODE || error.status === 502 || error.status === 503 || error.status === 504;
}

function asObject(value: unknown): Record<string, unknown> {
  return typeof value === 'object' && value !== null && !Array.isArray(value)
    ? (value as Record<string, unknown>)
    : {};
}

function nonEmptyText(value: unknown): string | undefined {
  return typeof value === 'string' && value !== '' ? value : undefined;
}

// Field messages are shown under form fields; anything that is not text has no place there.
function textMap(value: unknown): Record<string, string> {
  const result: Record<string, string> = {};
  for (const [field, message] of Object.entries(asObject(value))) {
    if (typeof message === 'string') result[field] = dayFirstDates(message);
  }
  return result;
}

// The full text form, so a TypeError still says it is one.
function textForm(failure: unknown): string {
  try {
    return String(failure);
  } catch {
    return Object.prototype.toString.call(failure);
  }
}
