import { vi } from 'vitest';
import type { HostBridge } from '../core/host/types';

/** Puts a fake bridge object where the desktop host puts its own; removed after each test. */
export function installFakeHost(invoke: HostBridge['invoke'] = async () => null) {
  const fake = vi.fn(invoke);
  window.__CORVANDEL_HOST__ = { invoke: fake };
  return fake;
}
