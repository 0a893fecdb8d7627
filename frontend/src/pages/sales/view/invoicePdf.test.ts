import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { startLoopbackService, type LoopbackService } from '../../../test/loopbackService';
import { openInvoicePdf, PDF_URL_LIFETIME_MS } from './invoicePdf';

let service: LoopbackService | undefined;
const createObjectURL = vi.fn((blob: Blob) => `blob:pdf-${blob.size}`);
const revokeObjectURL = vi.fn();

beforeEach(() => {
  Object.assign(URL, { createObjectURL, revokeObjectURL });
  createObjectURL.mockClear();
  revokeObjectURL.mockClear();
});

afterEach(async () => {
  vi.useRealTimers();
  vi.restoreAllMocks();
  await service?.close();
  service = undefined;
});

function fakeWindow() {
  const opened = { location: { href: '' }, close: vi.fn() };
  const open = vi.spyOn(window, 'open').mockReturnValue(opened as unknown as Window);
  return { opened, open };
}

describe('opening the invoice PDF', () => {
  it('opens the window before the request, shows the bytes there and releases the URL after 60 s', async () => {
    service = await startLoopbackService((request) =>
      request.path === '/sales-invoices/i9/pdf' ? { status: 200, body: '%PDF-1.7 fake' } : { status: 404 },
    );
    const { opened, open } = fakeWindow();
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'] });

    const done = openInvoicePdf('i9');
    // Still inside the click: a window opened after an await would be blocked as a pop-up.
    expect(open).toHaveBeenCalledWith('', '_blank');
    expect(service.received).toHaveLength(0);
    await done;

    const blob = createObjectURL.mock.calls[0]?.[0];
    expect(blob?.type).toBe('application/pdf');
    expect(await blob?.text()).toBe('%PDF-1.7 fake');
    expect(opened.location.href).toBe('blob:pdf-13');
    expect(opened.close).not.toHaveBeenCalled();

    await vi.advanceTimersByTimeAsync(PDF_URL_LIFETIME_MS - 1);
    expect(revokeObjectURL).not.toHaveBeenCalled();
    await vi.advanceTimersByTimeAsync(1);
    expect(revokeObjectURL).toHaveBeenCalledWith('blob:pdf-13');
  });

  it("closes the window and rejects with the service's message when the PDF is refused", async () => {
    service = await startLoopbackService(() => ({ status: 404, body: { detail: 'Sales invoice not found', code: 'NOT_FOUND' } }));
    const { opened } = fakeWindow();
    await expect(openInvoicePdf('gone')).rejects.toMatchObject({ message: 'Sales invoice not found', status: 404, code: 'NOT_FOUND' });
    expect(opened.close).toHaveBeenCalled();
    expect(createObjectURL).not.toHaveBeenCalled();
  });
});
