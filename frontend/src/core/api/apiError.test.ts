import { afterEach, describe, expect, it } from 'vitest';
import { startLoopbackService, type LoopbackService } from '../../test/loopbackService';
import { ApiError, isOfflineLike, toApiError } from './apiError';
import { api } from './client';

let service: LoopbackService | undefined;
afterEach(async () => {
  await service?.close();
  service = undefined;
});

async function failureOf(request: Promise<unknown>): Promise<unknown> {
  try {
    await request;
  } catch (failure) {
    return failure;
  }
  throw new Error('the request did not fail');
}

describe('toApiError on answers of the service', () => {
  it.each([
    {
      case: 'a full error body',
      answer: { status: 422, body: { detail: 'Check the fields', code: 'VALIDATION', errors: { gstin: 'Invalid GSTIN' }, reference: 'ref-9' } },
      expected: { message: 'Check the fields', status: 422, code: 'VALIDATION', fieldErrors: { gstin: 'Invalid GSTIN' }, reference: 'ref-9' },
    },
    {
      case: 'a body without detail or code',
      answer: { status: 403, body: { errors: { name: 'Required', count: 3 } } },
      expected: { message: 'Request failed with status code 403', status: 403, code: 'ERROR', fieldErrors: { name: 'Required' }, reference: undefined },
    },
    {
      case: 'a body that is not JSON',
      answer: { status: 502, body: '<html>Bad gateway</html>' },
      expected: { message: 'Request failed with status code 502', status: 502, code: 'ERROR', fieldErrors: {}, reference: undefined },
    },
    {
      case: 'a JSON array body',
      answer: { status: 500, body: ['detail'] },
      expected: { message: 'Request failed with status code 500', status: 500, code: 'ERROR', fieldErrors: {}, reference: undefined },
    },
  ])('$case', async ({ answer, expected }) => {
    service = await startLoopbackService(() => answer);
    const failure = await failureOf(api.get('/products'));
    expect(failure).toBeInstanceOf(ApiError);
    const error = failure as ApiError;
    expect({ message: error.message, status: error.status, code: error.code, fieldErrors: error.fieldErrors, reference: error.reference }).toEqual(expected);
    expect(toApiError(error)).toBe(error);
  });
});

describe('toApiError without an answer', () => {
  const unreachable = { message: 'Cannot reach the Corvandel server. Check your connection.', status: 0, code: 'NETWORK' };

  it('no service listening', async () => {
    service = await startLoopbackService(() => ({ status: 200 }));
    const { origin } = service;
    await service.close();
    service = undefined;
    const failure = (await failureOf(api.get(`${origin}/api/v1/products`, { adapter: 'http' }))) as ApiError;
    expect(failure).toMatchObject(unreachable);
    expect(isOfflineLike(failure)).toBe(true);
  });

  it('time-out', async () => {
    service = await startLoopbackService(() => ({ status: 200, body: {}, delay: 300 }));
    const failure = (await failureOf(api.get('/products', { timeout: 50 }))) as ApiError;
    expect(failure).toMatchObject(unreachable);
  });

  it('aborted request', async () => {
    service = await startLoopbackService(() => ({ status: 200, body: {}, delay: 300 }));
    const controller = new AbortController();
    const pending = api.get('/products', { signal: controller.signal });
    controller.abort();
    expect(await failureOf(pending)).toMatchObject(unreachable);
  });
});

describe('toApiError on other failures', () => {
  it.each([
    { case: 'an Error', failure: new TypeError('x is not a function'), message: 'TypeError: x is not a function' },
    { case: 'a text', failure: 'vault write: disk full', message: 'vault write: disk full' },
    { case: 'undefined', failure: undefined, message: 'undefined' },
  ])('$case becomes its text form', ({ failure, message }) => {
    expect(toApiError(failure)).toMatchObject({ message, status: 0, code: 'ERROR', fieldErrors: {} });
  });

  it.each([
    { status: 0, code: 'NETWORK', offline: true },
    { status: 502, code: 'ERROR', offline: true },
    { status: 503, code: 'ERROR', offline: true },
    { status: 504, code: 'ERROR', offline: true },
    { status: 500, code: 'ERROR', offline: false },
    { status: 401, code: 'NO_SESSION', offline: false },
  ])('status $status code $code is offline-like: $offline', ({ status, code, offline }) => {
    expect(isOfflineLike(new ApiError('x', { status, code }))).toBe(offline);
  });
});
