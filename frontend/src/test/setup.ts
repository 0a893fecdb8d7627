import '@testing-library/jest-dom/vitest';
import { cleanup, configure } from '@testing-library/react';
import { afterEach } from 'vitest';

// jsdom has <dialog> but not its modal methods; these follow the browser closely enough for
// components that open, close and listen for "close".
if (typeof HTMLDialogElement !== 'undefined' && !('showModal' in HTMLDialogElement.prototype)) {
  Object.assign(HTMLDialogElement.prototype, {
    showModal(this: HTMLDialogElement) {
      this.setAttribute('open', '');
    },
    show(this: HTMLDialogElement) {
      this.setAttribute('open', '');
    },
    close(this: HTMLDialogElement, returnValue?: string) {
      if (!this.hasAttribute('open')) return;
      this.removeAttribute('open');
      if (returnValue !== undefined) this.returnValue = returnValue;
      // Browsers queue the event as a task rather than firing it inside close().
      setTimeout(() => this.dispatchEvent(new Event('close')), 0);
    },
  });
}

// Lazily loaded pages can take seconds to arrive on a busy two-core machine; findBy and waitFor
// give up after 5 s rather than the default 1 s.
configure({ asyncUtilTimeout: 5000 });

afterEach(() => {
  cleanup();
  delete window.__CORVANDEL_HOST__;
});
