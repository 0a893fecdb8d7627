import { ApiError } from '../core/api';

export const PRINT_FRAME_UNAVAILABLE = 'Print frame unavailable';
/** The dialog has its own copy of the document by then; the frame is only litter. */
export const FRAME_REMOVAL_MS = 1_000;

/**
 * Prints a complete HTML document through a hidden frame, so that the system print dialog picks
 * the printer. Resolves once the dialog has been opened; rejects with an `ApiError` carrying
 * "Print frame unavailable" when the frame has no window to print from.
 */
export function printHtml(html: string): Promise<void> {
  return new Promise((resolve, reject) => {
    const frame = document.createElement('iframe');
    frame.setAttribute('aria-hidden', 'true');
    frame.tabIndex = -1;
    Object.assign(frame.style, {
      position: 'fixed',
      right: '0',
      bottom: '0',
      width: '0',
      height: '0',
      border: '0',
      visibility: 'hidden',
    });
    frame.srcdoc = html;
    frame.addEventListener(
      'load',
      () => {
        const view = frame.contentWindow;
        if (view === null) {
          frame.remove();
          reject(new ApiError(PRINT_FRAME_UNAVAILABLE));
          return;
        }
        try {
          view.focus();
          view.print();
        } catch (failure) {
          frame.remove();
          reject(failure instanceof Error ? new ApiError(failure.message) : new ApiError(PRINT_FRAME_UNAVAILABLE));
          return;
        }
        setTimeout(() => frame.remove(), FRAME_REMOVAL_MS);
        resolve();
      },
      { once: true },
    );
    document.body.appendChild(frame);
  });
}
