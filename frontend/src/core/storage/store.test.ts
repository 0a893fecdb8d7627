import { beforeEach, describe, expect, it } from 'vitest';
import { installFakeVault } from '../../test/fakeVault';
import { openProtectedStorage } from './open';
import { flush, get, keys, remove, set, storageStatus } from './store';
import { createHostVault } from './vault';

beforeEach(() => {
  localStorage.clear();
  sessionStorage.clear();
});

describe('protected storage in an ordinary browser', () => {
  it('uses local storage directly, unencrypted, with no migration and no problems', async () => {
    localStorage.setItem('cvl.refresh', 'plain');
    await expect(openProtectedStorage(null)).resolves.toBe('ready');

    expect(storageStatus()).toEqual({ encrypted: false, problems: [] });
    expect(get('cvl.refresh')).toBe('plain');

    await set('cvl.offline.slips', '{}');
    expect(localStorage.getItem('cvl.offline.slips')).toBe('{}');
    expect(keys('cvl.offline.').sort()).toEqual(['cvl.offline.slips']);
    await remove('cvl.refresh');
    expect(localStorage.getItem('cvl.refresh')).toBeNull();
    await expect(flush()).resolves.toBeUndefined();
  });
});

describe('protected storage over the vault', () => {
  async function openWithVault(prepare: (host: ReturnType<typeof installFakeVault>) => void = () => undefined) {
    const host = installFakeVault();
    host.wipe = 'done';
    prepare(host);
    await openProtectedStorage(createHostVault(), () => 1700000000000);
    return host;
  }

  it('reads from memory at once and writes through the vault in call order', async () => {
    const host = await openWithVault((h) => h.put('cvl.offline.slips', '{"d1":[]}'));
    expect(get('cvl.offline.slips')).toBe('{"d1":[]}');

    const first = set('cvl.offline.catalog.acme', 'one');
    const second = set('cvl.offline.catalog.acme', 'two');
    const third = remove('cvl.offline.slips');
    expect(get('cvl.offline.catalog.acme')).toBe('two');
    expect(get('cvl.offline.slips')).toBeNull();
    expect(keys('cvl.offline.')).toEqual(['cvl.offline.catalog.acme']);

    await Promise.all([first, second, third]);
    const writes = host.calls.filter(([command]) => command === 'vault_write' || command === 'vault_delete');
    expect(writes).toEqual([
      ['vault_write', { name: 'cvl.offline.catalog.acme', value: 'one' }],
      ['vault_write', { name: 'cvl.offline.catalog.acme', value: 'two' }],
      ['vault_delete', { name: 'cvl.offline.slips' }],
    ]);
    expect(host.valueOf('cvl.offline.catalog.acme')).toBe('two');
    expect(localStorage.length).toBe(0);
  });

  it('reports a failed write to its caller and once to the next flush, without stopping later writes', async () => {
    const host = await openWithVault();
    host.fail((command, args) => (command === 'vault_write' && args.name === 'cvl.offline.slips' ? 'vault write: disk full (os error 112)' : undefined));

    const failing = set('cvl.offline.slips', '{"d1":["t"]}');
    const later = set('cvl.offline.drafts', '[]');
    expect(get('cvl.offline.slips')).toBe('{"d1":["t"]}');

    await expect(failing).rejects.toThrow('vault write: disk full (os error 112)');
    await expect(later).resolves.toBeUndefined();
    expect(host.valueOf('cvl.offline.drafts')).toBe('[]');
    await expect(flush()).rejects.toThrow('vault write: disk full (os error 112)');
    await expect(flush()).resolves.toBeUndefined();
  });

  it('refuses a key that breaks the vault name rule with the vault’s message', async () => {
    await openWithVault();
    await expect(set('cvl.offline.catalog.a/b', '{}')).rejects.toThrow('invalid vault name: cvl.offline.catalog.a/b');
  });

  it('flush waits for queued operations that are still running', async () => {
    const host = await openWithVault();
    let release: () => void = () => undefined;
    const gate = new Promise<void>((resolve) => {
      release = resolve;
    });
    const invoke = host.invoke.bind(host);
    host.invoke = async (command, args) => {
      if (command === 'vault_write') await gate;
      return invoke(command, args);
    };
    void set('cvl.offline.slips', 'x');
    let flushed = false;
    const flushing = flush().then(() => {
      flushed = true;
    });
    await Promise.resolve();
    await new Promise((resolve) => setTimeout(resolve, 0));
    expect(flushed).toBe(false);
    release();
    await flushing;
    expect(host.valueOf('cvl.offline.slips')).toBe('x');
  });
});
