/**
 * A response transform for files read as raw bytes (`responseType: 'arraybuffer'`): a refusal
 * still carries the usual JSON error body, and reading it here lets the `ApiError` carry the
 * service's message rather than a bare status.
 */
export function bytesOrErrorBody(data: unknown, _headers: unknown, status?: number): unknown {
  if (status !== undefined && status >= 200 && status < 300) return data;
  if (!(data instanceof ArrayBuffer) && !ArrayBuffer.isView(data)) return data;
  try {
    return JSON.parse(new TextDecoder().decode(data)) as unknown;
  } catch {
    return data;
  }
}
