import { describe, expect, it } from 'vitest';
import { wantsServiceWorker } from './serviceWorker';

describe('wantsServiceWorker', () => {
  it.each([
    [{ prod: true, mode: 'production' }, true, false, true],
    [{ prod: true, mode: 'desktop' }, true, false, false],
    [{ prod: true, mode: 'production' }, true, true, false],
    [{ prod: false, mode: 'development' }, true, false, false],
    [{ prod: true, mode: 'production' }, false, false, false],
  ])('%j, workers %s, desktop %s: %s', (build, hasWorkers, desktop, wanted) => {
    expect(wantsServiceWorker(build, hasWorkers, desktop)).toBe(wanted);
  });
});
