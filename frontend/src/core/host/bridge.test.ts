import { describe, expect, it } from 'vitest';
import { installFakeHost } from '../../test/fakeHost';
import {
  HOST_UNAVAILABLE,
  invokeHost,
  processRestart,
  vaultDelete,
  vaultList,
  vaultRead,
  vaultSetAside,
  vaultWrite,
  webStorageWipeRequest,
  webStorageWipeStatus,
} from './bridge';

describe('invokeHost', () => {
  it('passes the command name and arguments through and resolves with the result', async () => {
    const invoke = installFakeHost(async () => ({ ok: [1, 'two'] }));

    await expect(invokeHost('vault_write', { name: 'a', value: 'b' })).resolves.toEqual({ ok: [1, 'two'] });
    await invokeHost('vault_list');

    expect(invoke.mock.calls).toEqual([
      ['vault_write', { name: 'a', value: 'b' }],
      ['vault_list', {}],
    ]);
  });

  it('calls invoke as a method of the bridge object', async () => {
    const host = {
      prefix: 'ran ',
      async invoke(this: { prefix: string }, name: string) {
        return this.prefix + name;
      },
    };
    Object.assign(window, { __CORVANDEL_HOST__: host });

    await expect(invokeHost('vault_list')).resolves.toBe('ran vault_list');
  });

  const nullPrototype = Object.create(null) as object;
  const unprintable = {
    toString() {
      throw new Error('no text form');
    },
  };

  it.each([
    { case: 'host error text', reason: 'invalid vault name: a/b', message: 'invalid vault name: a/b' },
    { case: 'empty text', reason: '', message: '' },
    { case: 'Error object', reason: new Error('boom'), message: 'Error: boom' },
    { case: 'number', reason: 42, message: '42' },
    { case: 'null', reason: null, message: 'null' },
    { case: 'undefined', reason: undefined, message: 'undefined' },
    { case: 'plain object', reason: { code: 1 }, message: '[object Object]' },
    { case: 'object without prototype', reason: nullPrototype, message: '[object Object]' },
    { case: 'object whose toString throws', reason: unprintable, message: '[object Object]' },
  ])('a rejection with $case becomes $message', async ({ reason, message }) => {
    installFakeHost(() => Promise.reject(reason));
    await expect(invokeHost('vault_read', { name: 'x' })).rejects.toBe(message);
  });

  it('turns a synchronous throw from invoke into a string rejection', async () => {
    installFakeHost(() => {
      throw new TypeError('bad call');
    });
    await expect(invokeHost('vault_list')).rejects.toBe('TypeError: bad call');
  });

  it.each([
    { case: 'no bridge object', global: undefined },
    { case: 'bridge object without invoke', global: {} },
    { case: 'invoke that is not a function', global: { invoke: 'vault_list' } },
  ])('rejects with a string when there is $case', async ({ global }) => {
    if (global !== undefined) Object.assign(window, { __CORVANDEL_HOST__: global });
    await expect(invokeHost('vault_list')).rejects.toBe(HOST_UNAVAILABLE);
  });
});

describe('typed host commands', () => {
  it.each([
    { call: () => vaultRead('cvl.refresh'), command: 'vault_read', args: { name: 'cvl.refresh' }, result: 'tok', value: 'tok' },
    { call: () => vaultRead('cvl.refresh'), command: 'vault_read', args: { name: 'cvl.refresh' }, result: '', value: '' },
    { call: () => vaultRead('missing'), command: 'vault_read', args: { name: 'missing' }, result: null, value: null },
    { call: () => vaultRead('missing'), command: 'vault_read', args: { name: 'missing' }, result: undefined, value: null },
    { call: () => vaultWrite('k', 'v'), command: 'vault_write', args: { name: 'k', value: 'v' }, result: null, value: undefined },
    { call: () => vaultDelete('k'), command: 'vault_delete', args: { name: 'k' }, result: null, value: undefined },
    {
      call: () => vaultSetAside('k', '1700000000000'),
      command: 'vault_set_aside',
      args: { name: 'k', suffix: '1700000000000' },
      result: 'k.unreadable-1700000000000',
      value: 'k.unreadable-1700000000000',
    },
    { call: () => vaultList(), command: 'vault_list', args: {}, result: ['a', 'b'], value: ['a', 'b'] },
    { call: () => vaultList(), command: 'vault_list', args: {}, result: [], value: [] },
    { call: () => webStorageWipeStatus(), command: 'web_storage_wipe_status', args: {}, result: 'none', value: 'none' },
    { call: () => webStorageWipeStatus(), command: 'web_storage_wipe_status', args: {}, result: 'pending', value: 'pending' },
    { call: () => webStorageWipeStatus(), command: 'web_storage_wipe_status', args: {}, result: 'done', value: 'done' },
    { call: () => webStorageWipeRequest(), command: 'web_storage_wipe_request', args: {}, result: null, value: undefined },
    { call: () => processRestart(), command: 'process_restart', args: {}, result: null, value: undefined },
  ])('$command $args: host result $result → $value', async ({ call, command, args, result, value }) => {
    const invoke = installFakeHost(async () => result);
    await expect(call()).resolves.toEqual(value);
    expect(invoke.mock.calls).toEqual([[command, args]]);
  });

  it.each([
    { call: () => vaultRead('k'), result: 7, message: 'vault_read: unexpected result of type number' },
    { call: () => vaultRead('k'), result: { value: 'v' }, message: 'vault_read: unexpected result of type object' },
    { call: () => vaultSetAside('k', 's'), result: null, message: 'vault_set_aside: unexpected result of type null' },
    { call: () => vaultList(), result: 'a,b', message: 'vault_list: unexpected result of type string' },
    { call: () => vaultList(), result: ['a', 1], message: 'vault_list: unexpected result of type array' },
    { call: () => vaultList(), result: null, message: 'vault_list: unexpected result of type null' },
    { call: () => webStorageWipeStatus(), result: 'NONE', message: 'web_storage_wipe_status: unexpected result of type string' },
    { call: () => webStorageWipeStatus(), result: null, message: 'web_storage_wipe_status: unexpected result of type null' },
  ])('rejects with $message for host result $result', async ({ call, result, message }) => {
    installFakeHost(async () => result);
    await expect(call()).rejects.toBe(message);
  });

  it('passes the host error text through unchanged', async () => {
    installFakeHost(() => Promise.reject('vault write: disk full'));
    await expect(vaultWrite('k', 'v')).rejects.toBe('vault write: disk full');
  });
});
