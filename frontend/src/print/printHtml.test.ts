import { afterEach, describe, expect, it, vi } from 'vitest';
import { ApiError } from '../core/api';
import { FRAME_REMOVAL_MS, printHtml } from './printHtml';

const HTML = '<!DOCTYPE html><html><body>Bill</body></html>';

function frameWindow(view: Partial<Window> | null) {
  vi.spyOn(HTMLIFrameElement.prototype, 'contentWindow', 'get').mockReturnValue(view as Window | null);
}

function loadFrame(): HTMLIFrameElement {
  const frame = document.querySelector('iframe');
  if (frame === null) throw new Error('no frame');
  frame.dispatchEvent(new Event('load'));
  return frame;
}

afterEach(() => {
  vi.useRealTimers();
  document.body.innerHTML = '';
});

describe('printing through a hidden frame', () => {
  it('opens the print dialog of a hidden frame holding the document, then removes the frame', async () => {
    vi.useFakeTimers();
    const calls: string[] = [];
    frameWindow({ focus: () => calls.push('focus'), print: () => calls.push('print') });

    const printed = printHtml(HTML);
    const frame = loadFrame();
    await expect(printed).resolves.toBeUndefined();

    expect(calls).toEqual(['focus', 'print']);
    expect(frame.srcdoc).toBe(HTML);
    expect(frame.getAttribute('aria-hidden')).toBe('true');
    expect(frame.style).toMatchObject({ position: 'fixed', width: '0px', height: '0px', visibility: 'hidden' });
    expect(frame.isConnected).toBe(true);
    vi.advanceTimersByTime(FRAME_REMOVAL_MS);
    expect(frame.isConnected).toBe(false);
  });

  it('fails with "Print frame unavailable" when the frame has no window', async () => {
    frameWindow(null);
    const printed = printHtml(HTML);
    loadFrame();
    const failure = await printed.catch((error: unknown) => error);
    expect(failure).toBeInstanceOf(ApiError);
    expect((failure as ApiError).message).toBe('Print frame unavailable');
    expect(document.querySelector('iframe')).toBeNull();
  });
});
