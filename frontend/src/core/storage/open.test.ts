import { beforeEach, describe, expect, it } from 'vitest';
import { DECRYPT_FAILURE, installFakeVault, type FakeVaultHost } from '../../test/fakeVault';
import { WIPE_PENDING_PROBLEM, openProtectedStorage } from './open';
import { startProtectedStorage } from './start';
import { get, remove, set, storageStatus } from './store';
import { createHostVault } from './vault';

const NOW = 1700000000000;
let clock = NOW;
const now = () => clock;

beforeEach(() => {
  localStorage.clear();
  sessionStorage.clear();
  clock = NOW;
});

function open(): Promise<'ready' | 'restarting'> {
  return openProtectedStorage(createHostVault(), now);
}

const draft = (id: string, updatedAt?: string) => (updatedAt === undefined ? { id } : { id, updatedAt });

describe('first open inside the host', () => {
  it('moves protected keys into the vault, carries the rest across the wipe and restarts once', async () => {
    const host = installFakeVault();
    localStorage.setItem('cvl.refresh', 'r-1');
    localStorage.setItem('cvl.offline.drafts', JSON.stringify([draft('A')]));
    localStorage.setItem('cvl.tenantCode', 'acme');
    localStorage.setItem('cvl.sidebar.collapsed', '1');

    await expect(open()).resolves.toBe('restarting');

    expect(host.valueOf('cvl.refresh')).toBe('r-1');
    expect(host.valueOf('cvl.offline.drafts')).toBe('[{"id":"A"}]');
    expect(JSON.parse(host.valueOf('cvl.carry') ?? 'null')).toEqual({ 'cvl.tenantCode': 'acme', 'cvl.sidebar.collapsed': '1' });
    expect(localStorage.getItem('cvl.refresh')).toBeNull();
    expect(localStorage.getItem('cvl.offline.drafts')).toBeNull();
    expect(host.wipe).toBe('pending');
    expect(host.restarts).toBe(1);
    expect(storageStatus()).toEqual({ encrypted: true, problems: [] });

    host.startAgain();
    expect(localStorage.length).toBe(0);
    await expect(open()).resolves.toBe('ready');

    expect(localStorage.getItem('cvl.tenantCode')).toBe('acme');
    expect(localStorage.getItem('cvl.sidebar.collapsed')).toBe('1');
    expect(host.entries.has('cvl.carry')).toBe(false);
    expect(get('cvl.carry')).toBeNull();
    expect(get('cvl.refresh')).toBe('r-1');
    expect(host.restarts).toBe(1);
    expect(storageStatus().problems).toEqual([]);
  });

  it('carries back only keys local storage lacks', async () => {
    const host = installFakeVault();
    host.wipe = 'done';
    host.put('cvl.carry', JSON.stringify({ 'cvl.tenantCode': 'old', 'cvl.workstation.print': '{"format":"A4"}' }));
    localStorage.setItem('cvl.tenantCode', 'new');

    await open();

    expect(localStorage.getItem('cvl.tenantCode')).toBe('new');
    expect(localStorage.getItem('cvl.workstation.print')).toBe('{"format":"A4"}');
    expect(host.entries.has('cvl.carry')).toBe(false);
  });

  it('keeps the vault’s value for a key present in both places and drops the local copy', async () => {
    const host = installFakeVault();
    host.wipe = 'done';
    host.put('cvl.lastSession', 'vault copy');
    localStorage.setItem('cvl.lastSession', 'local copy');

    await open();

    expect(get('cvl.lastSession')).toBe('vault copy');
    expect(host.valueOf('cvl.lastSession')).toBe('vault copy');
    expect(localStorage.getItem('cvl.lastSession')).toBeNull();
  });
});

describe('drafts found in both places', () => {
  it('merges by id and time, the later local record winning, in the order A, B, C', async () => {
    const host = installFakeVault();
    host.wipe = 'done';
    host.put('cvl.offline.drafts', JSON.stringify([{ ...draft('A', '2026-01-01T10:00'), from: 'vault' }, draft('B')]));
    localStorage.setItem('cvl.offline.drafts', JSON.stringify([{ ...draft('A', '2026-01-01T11:00'), from: 'local' }, draft('C')]));

    await open();

    const merged = JSON.parse(get('cvl.offline.drafts') ?? '[]') as Array<{ id: string; from?: string }>;
    expect(merged.map((d) => d.id)).toEqual(['A', 'B', 'C']);
    expect(merged[0]?.from).toBe('local');
    expect(host.valueOf('cvl.offline.drafts')).toBe(get('cvl.offline.drafts'));
    expect(localStorage.getItem('cvl.offline.drafts')).toBeNull();
  });

  it.each([
    { case: 'with vault drafts', vault: '[{"id":"V"}]', kept: '[{"id":"V"}]' },
    { case: 'without vault drafts', vault: undefined, kept: '[]' },
  ])('keeps an unreadable local text aside, $case', async ({ vault, kept }) => {
    const host = installFakeVault();
    host.wipe = 'done';
    if (vault !== undefined) host.put('cvl.offline.drafts', vault);
    localStorage.setItem('cvl.offline.drafts', 'not json {');

    await open();

    const aside = `cvl.offline.drafts.unreadable.${NOW}`;
    expect(host.valueOf(aside)).toBe('not json {');
    expect(get(aside)).toBe('not json {');
    expect(host.valueOf('cvl.offline.drafts')).toBe(kept);
    expect(get('cvl.offline.drafts')).toBe(kept);
    expect(localStorage.getItem('cvl.offline.drafts')).toBeNull();
    expect(storageStatus().problems).toEqual([]);
  });
});

describe('moving a key fails', () => {
  it.each([
    {
      case: 'the vault write fails',
      fault: (host: FakeVaultHost) =>
        host.fail((command, args) => (command === 'vault_write' && args.name === 'cvl.offline.drafts' ? 'vault write: Access is denied. (os error 5)' : undefined)),
      error: 'vault write: Access is denied. (os error 5)',
    },
    {
      case: 'the read-back differs',
      fault: (host: FakeVaultHost) => {
        // The write lands, but what comes back is not what was written.
        const invoke = host.invoke.bind(host);
        let written = false;
        host.invoke = async (command, args) => {
          const result = await invoke(command, args);
          if (command === 'vault_write') written = true;
          return written && command === 'vault_read' ? '[]' : result;
        };
      },
      error: 'read-back did not match',
    },
  ])('when $case: the local copy stays, both copies are merged in memory, no wipe', async ({ fault, error }) => {
    const host = installFakeVault();
    host.put('cvl.offline.drafts', JSON.stringify([draft('V')]));
    fault(host);
    localStorage.setItem('cvl.offline.drafts', JSON.stringify([draft('L')]));

    await expect(open()).resolves.toBe('ready');

    expect(localStorage.getItem('cvl.offline.drafts')).toBe('[{"id":"L"}]');
    expect(get('cvl.offline.drafts')).toBe('[{"id":"V"},{"id":"L"}]');
    expect(storageStatus().problems).toEqual([
      `Could not move "cvl.offline.drafts" to encrypted storage (${error}). The existing copy was kept unchanged on this PC.`,
    ]);
    expect(host.wipe).toBe('none');
    expect(host.restarts).toBe(0);
  });

  it('fails the move when the set-aside copy does not read back, keeping the vault drafts in memory', async () => {
    const host = installFakeVault();
    host.wipe = 'done';
    host.put('cvl.offline.drafts', '[{"id":"V"}]');
    const invoke = host.invoke.bind(host);
    host.invoke = async (command, args) => {
      const result = await invoke(command, args);
      return command === 'vault_read' && (args as { name: string }).name.includes('unreadable') ? 'other' : result;
    };
    localStorage.setItem('cvl.offline.drafts', 'garbage');

    await open();

    expect(get('cvl.offline.drafts')).toBe('[{"id":"V"}]');
    expect(localStorage.getItem('cvl.offline.drafts')).toBe('garbage');
    expect(storageStatus().problems).toEqual([
      'Could not move "cvl.offline.drafts" to encrypted storage (verification of the set-aside copy failed). The existing copy was kept unchanged on this PC.',
    ]);
  });

  it('takes the local drafts alone into memory when the vault has none', async () => {
    const host = installFakeVault();
    host.wipe = 'done';
    host.fail((command) => (command === 'vault_write' ? 'vault folder: Access is denied. (os error 5)' : undefined));
    localStorage.setItem('cvl.offline.drafts', '[{"id":"L"}]');

    await open();

    expect(get('cvl.offline.drafts')).toBe('[{"id":"L"}]');
  });
});

describe('entries that cannot be decrypted', () => {
  it('sets them aside under a longer name at each open, then guards them once the name is too long', async () => {
    const host = installFakeVault();
    host.wipe = 'done';
    host.put('cvl.offline.drafts', '[{"id":"theirs"}]', 'bob');

    await open();
    const first = `cvl.offline.drafts.unreadable-${NOW}`;
    expect(get('cvl.offline.drafts')).toBeNull();
    expect([...host.entries.keys()]).toEqual([first]);
    expect(storageStatus().problems).toEqual([
      `"cvl.offline.drafts" could not be decrypted and was kept as "${first}" (${DECRYPT_FAILURE}). It can only be opened by the Windows account that saved it.`,
    ]);
    await set('cvl.offline.drafts', '[]');

    // Each later open fails to decrypt the set-aside entry (its protection holds the old name).
    let name = first;
    for (;;) {
      clock += 1;
      await open();
      const next = `${name}.unreadable-${clock}`;
      if (next.length > 120) break;
      expect(host.entries.has(next)).toBe(true);
      name = next;
    }

    expect(host.entries.has(name)).toBe(true);
    expect(storageStatus().problems).toEqual([
      `"${name}" could not be decrypted and was kept as "${name}" (${DECRYPT_FAILURE}). It can only be opened by the Windows account that saved it.`,
    ]);
    await expect(set(name, 'x')).rejects.toThrow(
      `"${name}" holds data that could not be decrypted; it is protected from being overwritten.`,
    );
    await expect(remove(name)).rejects.toThrow(`"${name}" is protected`);
    expect(host.entries.get(name)?.account).toBe('bob');
    expect(host.valueOf('cvl.offline.drafts')).toBe('[]');
  });

  it('never writes a local copy over a guarded entry', async () => {
    const host = installFakeVault();
    host.wipe = 'done';
    host.put('cvl.refresh', 'theirs', 'bob');
    host.fail((command) => (command === 'vault_set_aside' ? 'vault set aside: Access is denied. (os error 5)' : undefined));
    localStorage.setItem('cvl.refresh', 'mine');

    await open();

    expect(host.entries.get('cvl.refresh')?.account).toBe('bob');
    expect(localStorage.getItem('cvl.refresh')).toBe('mine');
    expect(storageStatus().problems[1]).toBe(
      'Could not move "cvl.refresh" to encrypted storage ("cvl.refresh" holds data that could not be decrypted; it is protected from being overwritten.). The existing copy was kept unchanged on this PC.',
    );
  });
});

describe('the wipe', () => {
  it('is not requested while any problem is present', async () => {
    const host = installFakeVault();
    host.put('cvl.lastSession', '{}', 'bob');
    localStorage.setItem('cvl.tenantCode', 'acme');

    await expect(open()).resolves.toBe('ready');

    expect(host.wipe).toBe('none');
    expect(host.entries.has('cvl.carry')).toBe(false);
    expect(storageStatus().problems).toHaveLength(1);
  });

  it('stays pending when the host could not wipe; the carry is restored now and gone later', async () => {
    const host = installFakeVault();
    localStorage.setItem('cvl.tenantCode', 'acme');
    await expect(open()).resolves.toBe('restarting');

    // Files still held open: nothing is wiped, the marker stays pending.
    host.startAgain({ wipeSucceeds: false });
    localStorage.removeItem('cvl.tenantCode');
    await expect(open()).resolves.toBe('ready');
    expect(localStorage.getItem('cvl.tenantCode')).toBe('acme');
    expect(host.entries.has('cvl.carry')).toBe(false);
    expect(storageStatus().problems).toEqual([WIPE_PENDING_PROBLEM]);
    expect(host.restarts).toBe(1);

    host.startAgain();
    await open();
    expect(localStorage.getItem('cvl.tenantCode')).toBeNull();
    expect(storageStatus().problems).toEqual([]);
  });

  it('counts a failed status query as pending', async () => {
    const host = installFakeVault();
    host.fail((command) => (command === 'web_storage_wipe_status' ? 'no data folder' : undefined));

    await expect(open()).resolves.toBe('ready');
    expect(storageStatus().problems).toEqual([WIPE_PENDING_PROBLEM]);
    expect(host.restarts).toBe(0);
  });
});

describe('start-up', () => {
  it('lists the problem and goes on without entries when the vault cannot be listed', async () => {
    const host = installFakeVault();
    host.wipe = 'done';
    host.fail((command) => (command === 'vault_list' ? 'vault list: Access is denied. (os error 5)' : undefined));

    await expect(startProtectedStorage(createHostVault())).resolves.toBe('ready');
    expect(storageStatus().problems).toEqual(['Encrypted storage cannot be opened: vault list: Access is denied. (os error 5)']);
  });

  it.each([
    {
      case: 'a carry that is not JSON',
      prepare: (host: FakeVaultHost) => {
        host.wipe = 'done';
        host.put('cvl.carry', '{oops');
      },
      problem: /^Encrypted storage failed to start: SyntaxError: /,
    },
    {
      case: 'a carry that does not read back',
      prepare: (host: FakeVaultHost) => {
        const invoke = host.invoke.bind(host);
        host.invoke = async (command, args) =>
          command === 'vault_read' && (args as { name: string }).name === 'cvl.carry' ? '{}x' : invoke(command, args);
      },
      problem: /^Encrypted storage failed to start: StorageError: could not save preferences before the storage wipe$/,
    },
    {
      case: 'a failed wipe request',
      prepare: (host: FakeVaultHost) =>
        host.fail((command) => (command === 'web_storage_wipe_request' ? 'wipe request: Access is denied. (os error 5)' : undefined)),
      problem: /^Encrypted storage failed to start: wipe request: Access is denied\. \(os error 5\)$/,
    },
  ])('reports $case as a failed start and still lets the page render', async ({ prepare, problem }) => {
    const host = installFakeVault();
    host.put('cvl.lastSession', '{"kept":true}');
    prepare(host);
    localStorage.setItem('cvl.tenantCode', 'acme');

    await expect(startProtectedStorage(createHostVault())).resolves.toBe('ready');

    const { problems } = storageStatus();
    expect(problems).toHaveLength(1);
    expect(problems[0]).toMatch(problem);
    expect(get('cvl.lastSession')).toBe('{"kept":true}');
    expect(host.restarts).toBe(0);
  });

  it('uses browser storage when no host is detected', async () => {
    localStorage.setItem('cvl.refresh', 'plain');
    await expect(startProtectedStorage()).resolves.toBe('ready');
    expect(storageStatus()).toEqual({ encrypted: false, problems: [] });
    expect(get('cvl.refresh')).toBe('plain');
  });

  it('uses the vault when the host is detected', async () => {
    const host = installFakeVault();
    host.wipe = 'done';
    host.put('cvl.refresh', 'sealed');
    await startProtectedStorage();
    expect(storageStatus().encrypted).toBe(true);
    expect(get('cvl.refresh')).toBe('sealed');
  });
});
