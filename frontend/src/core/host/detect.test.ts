import { describe, expect, it } from 'vitest';
import { isDesktopHost } from './detect';

describe('isDesktopHost', () => {
  it.each([
    { case: 'no bridge object', global: undefined, desktop: false },
    { case: 'bridge slot set to null', global: null, desktop: false },
    { case: 'bridge object with invoke', global: { invoke: async () => null }, desktop: true },
    // Still the host: its commands then fail loudly instead of the page falling back to
    // unprotected browser storage.
    { case: 'bridge object without invoke', global: {}, desktop: true },
  ])('$case → $desktop', ({ global, desktop }) => {
    if (global !== undefined) Object.assign(window, { __CORVANDEL_HOST__: global });
    expect(isDesktopHost()).toBe(desktop);
  });
});
