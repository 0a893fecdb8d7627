import { OFFLINE_SLIPS_KEY } from '../core/storage/keys';
import * as protectedStorage from '../core/storage/store';

type SlipRegister = Record<string, string[]>;

function readRegister(): SlipRegister {
  const text = protectedStorage.get(OFFLINE_SLIPS_KEY);
  if (text === null) return {};
  try {
    const value: unknown = JSON.parse(text);
    return typeof value === 'object' && value !== null && !Array.isArray(value) ? (value as SlipRegister) : {};
  } catch {
    return {};
  }
}

/** How many times the draft's provisional slip has been printed. */
export function slipCount(draftId: string): number {
  const prints = readRegister()[draftId];
  return Array.isArray(prints) ? prints.length : 0;
}

/** Records one more print of the draft's slip; settles when the write has. */
export function recordSlip(draftId: string, now = new Date()): Promise<void> {
  const register = readRegister();
  const prints = register[draftId];
  register[draftId] = [...(Array.isArray(prints) ? prints : []), now.toISOString()];
  return protectedStorage.set(OFFLINE_SLIPS_KEY, JSON.stringify(register));
}
