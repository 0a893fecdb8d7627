import { installFakeHost } from './fakeHost';

type WipeState = 'none' | 'pending' | 'done';

interface StoredEntry {
  value: string;
  /** The name the value was protected under; reading under any other name fails to decrypt. */
  boundName: string;
  /** The Windows account that protected it. */
  account: string;
}

/** A host command made to fail: return the rejection text, or undefined to let it run. */
export type FaultRule = (command: string, args: Record<string, string>) => string | undefined;

const ENTRY_NAME = /^[A-Za-z0-9_-][A-Za-z0-9._-]{0,119}$/;
export const DECRYPT_FAILURE =
  'DPAPI decrypt failed: wrong Windows account or damaged file (Key not valid for use in specified state. (os error -2146893813))';

/**
 * In-memory double of the desktop host's vault and wipe commands, keeping the host's rules: the
 * entry-name check and its messages, set-aside naming, values bound to their name and Windows
 * account, byte-ordered listing, and the wipe markers' status.
 */
export class FakeVaultHost {
  readonly entries = new Map<string, StoredEntry>();
  account = 'alice';
  wipe: WipeState = 'none';
  restarts = 0;
  readonly calls: Array<[string, Record<string, string>]> = [];
  private faults: FaultRule[] = [];

  /** Stores an entry as if written by `account` (default: the current one). */
  put(name: string, value: string, account = this.account): void {
    this.entries.set(name, { value, boundName: name, account });
  }

  /** Makes matching host commands fail. */
  fail(rule: FaultRule): void {
    this.faults.push(rule);
  }

  clearFaults(): void {
    this.faults = [];
  }

  /** The decrypted value as the current account would read it, or undefined. */
  valueOf(name: string): string | undefined {
    const entry = this.entries.get(name);
    return entry && entry.boundName === name && entry.account === this.account ? entry.value : undefined;
  }

  /**
   * The program starting anew: a pending wipe clears the webview's local and session storage
   * (unless the files are still held open) and marks the wipe done.
   */
  startAgain({ wipeSucceeds = true } = {}): void {
    if (this.wipe === 'pending' && wipeSucceeds) {
      localStorage.clear();
      sessionStorage.clear();
      this.wipe = 'done';
    }
  }

  async invoke(command: string, rawArgs: object = {}): Promise<unknown> {
    const args = rawArgs as Record<string, string>;
    this.calls.push([command, { ...args }]);
    for (const rule of this.faults) {
      const failure = rule(command, args);
      if (failure !== undefined) throw failure;
    }
    switch (command) {
      case 'vault_read': {
        const name = checkedName(args.name);
        const entry = this.entries.get(name);
        if (!entry) return null;
        if (entry.boundName !== name || entry.account !== this.account) throw DECRYPT_FAILURE;
        return entry.value;
      }
      case 'vault_write': {
        const name = checkedName(args.name);
        if (typeof args.value !== 'string') throw 'invalid args `value` for command `vault_write`';
        this.put(name, args.value);
        return null;
      }
      case 'vault_delete':
        this.entries.delete(checkedName(args.name));
        return null;
      case 'vault_set_aside': {
        const name = checkedName(args.name);
        const renamed = checkedName(`${name}.unreadable-${String(args.suffix)}`);
        const entry = this.entries.get(name);
        if (!entry) throw 'vault set aside: The system cannot find the file specified. (os error 2)';
        this.entries.delete(name);
        this.entries.set(renamed, entry);
        return renamed;
      }
      case 'vault_list':
        return [...this.entries.keys()].sort(byBytes);
      case 'web_storage_wipe_status':
        return this.wipe;
      case 'web_storage_wipe_request':
        if (this.wipe !== 'done') this.wipe = 'pending';
        return null;
      case 'process_restart':
        this.restarts += 1;
        return null;
      default:
        throw `command ${command} not found`;
    }
  }
}

function checkedName(name: unknown): string {
  if (typeof name !== 'string') throw 'invalid args `name`: missing required key name';
  if (!ENTRY_NAME.test(name)) throw `invalid vault name: ${name}`;
  return name;
}

// All names are ASCII, so UTF-16 code unit order is byte order.
function byBytes(a: string, b: string): number {
  return a < b ? -1 : a > b ? 1 : 0;
}

/** Installs a fresh vault host double as the page's bridge object. */
export function installFakeVault(): FakeVaultHost {
  const host = new FakeVaultHost();
  installFakeHost((command, args) => host.invoke(command, args));
  return host;
}
