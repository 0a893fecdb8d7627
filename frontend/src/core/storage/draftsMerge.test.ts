import { describe, expect, it } from 'vitest';
import { DraftsMergeError, mergeDrafts } from './draftsMerge';

const ids = (text: string) => (JSON.parse(text) as Array<{ id: string; v?: string }>).map((r) => `${r.id}${r.v ?? ''}`);

describe('mergeDrafts', () => {
  it.each([
    {
      case: 'later updatedAt wins, order of first appearance kept',
      first: [{ id: 'A', updatedAt: '10:00', v: 'vault' }, { id: 'B' }],
      second: [{ id: 'A', updatedAt: '11:00', v: 'local' }, { id: 'C' }],
      result: ['Alocal', 'B', 'C'],
    },
    {
      case: 'a tie keeps the first text’s record',
      first: [{ id: 'A', updatedAt: '10:00', v: 'vault' }],
      second: [{ id: 'A', updatedAt: '10:00', v: 'local' }],
      result: ['Avault'],
    },
    {
      case: 'an earlier second record loses',
      first: [{ id: 'A', updatedAt: '11:00', v: 'vault' }],
      second: [{ id: 'A', updatedAt: '10:00', v: 'local' }],
      result: ['Avault'],
    },
    {
      case: 'missing updatedAt counts as empty text',
      first: [{ id: 'A', v: 'vault' }],
      second: [{ id: 'A', updatedAt: '', v: 'local' }, { id: 'B', updatedAt: '1' }],
      result: ['Avault', 'B'],
    },
    {
      case: 'times compare as text, not as numbers',
      first: [{ id: 'A', updatedAt: '9', v: 'vault' }],
      second: [{ id: 'A', updatedAt: '10', v: 'local' }],
      result: ['Avault'],
    },
    {
      case: 'duplicates within one text are merged too',
      first: [{ id: 'A', updatedAt: '1', v: 'old' }, { id: 'A', updatedAt: '2', v: 'new' }],
      second: [],
      result: ['Anew'],
    },
  ])('$case', ({ first, second, result }) => {
    expect(ids(mergeDrafts(JSON.stringify(first), JSON.stringify(second)))).toEqual(result);
  });

  it.each([null, undefined, ''])('treats %j as an empty array', (absent) => {
    expect(mergeDrafts(absent, '[{"id":"A"}]')).toBe('[{"id":"A"}]');
    expect(mergeDrafts('[{"id":"A"}]', absent)).toBe('[{"id":"A"}]');
    expect(mergeDrafts(absent, absent)).toBe('[]');
  });

  it.each([
    { case: 'not JSON', text: '{broken' },
    { case: 'an object', text: '{"id":"A"}' },
    { case: 'an array of non-records', text: '[1, "two"]' },
    { case: 'a record without an id', text: '[{"updatedAt":"1"}]' },
    { case: 'null', text: 'null' },
  ])('fails on $case in either text', ({ text }) => {
    expect(() => mergeDrafts(text, '[]')).toThrow(DraftsMergeError);
    expect(() => mergeDrafts('[]', text)).toThrow(DraftsMergeError);
  });
});
